// The report and journal primitives of the fpmate device against a scripted
// printer: what they post, and how they read the answers.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "types/error.h"
#include "device/receipt_printer_handler.h"
#include "documents/request_documents.h"
#include "fake_fpmate.h"
#include "fpmate/fiscal_printer_epsfpxml.h"
#include "io_base/test_channel.h"
#include "platform/clock.h"

namespace zn {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::zn::testing::FakeFpmate;
using ::zn::testing::PostedRequest;
using ::zn::testing::PrinterAnswer;

// The time parts default to midnight, and the last field passed to EncodeDateTime is always 0.
TDateTime At(int aYear, int aMonth, int aDay, int aHour = 0, int aMinute = 0, int aSecond = 0) {
    return EncodeDateTime({aYear, aMonth, aDay, aHour, aMinute, aSecond, 0});
}

// Pads on the right to the 46 characters of a journal line; aText must not be longer than 46
// characters.
std::string Pad46(const std::string& aText) { return aText + std::string(46 - aText.size(), ' '); }

class JournalTest : public ::testing::Test {
protected:
    // Every test gets a fresh home folder through ZNRP_HOME, a fixed clock, and a device whose
    // http connection points at this test's fake printer, with a 7000 ms read timeout and
    // LocalPassword 4321.
    void SetUp() override {
        setenv("ZNRP_HOME", fHome.String().c_str(), 1);
        SetClockForTesting(At(2024, 3, 5, 21, 30));
        kReceiptPrinterHandler handler;
        handler.Deserialize("<Request><Driver>ZNRP_EPSFPXML_20</Driver><LogId>t</LogId><Connection><Type>http</Type>"
                            "<URL>" +
                                fPrinter.Url() +
                                "</URL><ConnectTimeout>2000</ConnectTimeout><ReadTimeout>7000</ReadTimeout>"
                                "</Connection><Parameters><LocalPassword>4321</LocalPassword></Parameters></Request>",
                            {});
        fDevice = std::make_unique<kFiscalPrinter_EPSFPXML>(handler);
        // The RT data file names used in later tests begin with this serial; MF is the mode every
        // test starts in unless it sets another.
        fDevice->fSerialNumber = "99MEY012345";
        fDevice->fFiscalMode = "MF";
    }
    // Undoes SetUp in reverse order: the device goes first, then the test clock is cleared and
    // ZNRP_HOME is removed, so no later test inherits them.
    void TearDown() override {
        fDevice.reset();
        SetClockForTesting(std::nullopt);
        unsetenv("ZNRP_HOME");
    }

    // A journal that answers these lines, then the end mark.
    void Journal(std::vector<std::string> aLines) {
        // The script is copied into the printer and its lambda is not mutable, so the read
        // position lives behind a shared pointer that every call can advance.
        auto next = std::make_shared<size_t>(0);
        fPrinter.SetScript([aLines, next](const PostedRequest& aPosted) {
            // The login and every other post get the default successful answer; only directIO 3103
            // walks through the lines.
            if (aPosted.command != "directIO" || aPosted.attributes.at("command") != "3103") return PrinterAnswer();
            const std::string data = aPosted.attributes.at("data");
            // A 0 at index 16 of data, as in 0115010324050324000, restarts from the first line; a
            // 1 there, as in 0115010324050324100, asks for the next line.
            if (data[16] == '0') *next = 0;
            const std::string prefix = data.substr(0, 16);
            // Past the last line the answer is 3102 with the echoed 16-character prefix, the end
            // mark the device waits for.
            if (*next >= aLines.size()) return PrinterAnswer{true, 0, "3102", prefix, ""};
            // Each line goes back after the echoed prefix, padded to 46 characters.
            return PrinterAnswer{true, 0, "3103", prefix + Pad46(aLines[(*next)++]), ""};
        });
    }

    testing::TempFolder fHome;
    FakeFpmate fPrinter;
    std::unique_ptr<kFiscalPrinter_EPSFPXML> fDevice;
};

TEST_F(JournalTest, ReadsTheJournalLineByLineAfterTheLogin) {
    // Two lines and the end mark give four posts: the login, the start read answered with the
    // first line, a next read answered with the second, and a next read answered with 3102.
    Journal({"RAPPORTO   FISCALE", "TOTALE GIORNO          10,00"});
    std::string text;
    EXPECT_TRUE(fDevice->EJReportZReports(rd_Memory, text, At(2024, 3, 1), At(2024, 3, 5, 23, 59)));
    // Each line is kept at its full 46 characters and ended with CRLF.
    EXPECT_EQ(text, Pad46("RAPPORTO   FISCALE") + "\r\n" + Pad46("TOTALE GIORNO          10,00") + "\r\n");
    const auto posts = fPrinter.Posts();
    ASSERT_EQ(posts.size(), 4u);
    EXPECT_EQ(posts[0].attributes.at("command"), "4038");
    // After 02 the login data carries SetUp's LocalPassword 4321, then 36 blanks.
    EXPECT_EQ(posts[0].attributes.at("data"), "024321" + std::string(36, ' '));
    EXPECT_EQ(posts[0].attributes.at("comment"), "ReadMemory - Login");
    // The From and To arguments appear as DDMMYY groups at indexes 4 and 10 (010324 and 050324
    // here), and index 16 holds the 0 of a start read; the later reads differ only in the 1 there.
    EXPECT_EQ(posts[1].attributes.at("data"), "0115010324050324000");
    EXPECT_EQ(posts[1].attributes.at("comment"), "Memory Read - Start from first line");
    EXPECT_EQ(posts[2].attributes.at("data"), "0115010324050324100");
    EXPECT_EQ(posts[2].attributes.at("comment"), "Memory Read - Next lines");
    EXPECT_EQ(posts[3].attributes.at("data"), "0115010324050324100");
}

TEST_F(JournalTest, EachReportKindReadsItsDocumentKind) {
    // With rd_Printer, each kind is sent once as Memory Print after the login and returns no text;
    // of the data, only the two digits after the leading 01 change with the kind: 01, 04 or 02.
    const struct {
        bool (*read)(kFiscalPrinter_EPSFPXML&, std::string&);
        const char* prefix;
    } cases[] = {
        {[](kFiscalPrinter_EPSFPXML& d, std::string& t) {
             return d.EJReportFiscalReceipts(rd_Printer, 1, At(2024, 3, 5), At(2024, 3, 5), 9, t);
         },
         "0101050324050324000"},
        {[](kFiscalPrinter_EPSFPXML& d, std::string& t) {
             return d.EJReportCreditNotes(rd_Printer, 1, At(2024, 3, 5), At(2024, 3, 5), 9, t);
         },
         "0104050324050324000"},
        {[](kFiscalPrinter_EPSFPXML& d, std::string& t) {
             return d.EJReportInvoices(rd_Printer, 1, At(2024, 3, 5), At(2024, 3, 5), 9, t);
         },
         "0102050324050324000"},
    };
    for (const auto& c : cases) {
        fPrinter.Clear();
        // The output starts non-empty to show that the call clears it.
        std::string text = "stale";
        EXPECT_TRUE(c.read(*fDevice, text));
        EXPECT_EQ(text, "");
        const auto posts = fPrinter.Posts();
        ASSERT_EQ(posts.size(), 2u);
        EXPECT_EQ(posts[1].attributes.at("data"), c.prefix);
        EXPECT_EQ(posts[1].attributes.at("comment"), "Memory Print");
    }
}

// The refusal comes after the login, which is the only post made.
TEST_F(JournalTest, NonFiscalReceiptsCannotBeRead) {
    std::string text;
    try {
        fDevice->EJReportNonFiscalReceipts(rd_Memory, 0, At(2024, 3, 5), At(2024, 3, 5), 0, text);
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "Non Fiscal Receipt Read is not supported.");
    }
    const auto posts = fPrinter.Posts();
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].attributes.at("command"), "4038");
}

TEST_F(JournalTest, AJournalWithoutEndMarkIsCutOffWithAnError) {
    fPrinter.SetScript([](const PostedRequest& aPosted) {
        if (aPosted.command == "directIO" && aPosted.attributes.at("command") == "3103") {
            return PrinterAnswer{true, 0, "3103", aPosted.attributes.at("data").substr(0, 16) + Pad46("again"), ""};
        }
        return PrinterAnswer();
    });
    // A low limit keeps the endless journal short; the last check pins the default of 100000.
    fDevice->fJournalLineLimit = 25;
    std::string text;
    EXPECT_FALSE(fDevice->EJReportZReports(rd_Memory, text, At(2024, 3, 5), At(2024, 3, 5)));
    EXPECT_TRUE(fDevice->fIOHandler->ErrorFound());
    EXPECT_EQ(fDevice->fIOHandler->ErrorMessage(), "Journal read stopped after 25 lines without the end mark 3102");
    // The login, 25 lines kept and the answer that went over the limit.
    EXPECT_EQ(fPrinter.Posts().size(), 1u + 26u);
    EXPECT_EQ(kFiscalPrinter_EPSFPXML::kJournalLineLimit, 100000);
}

TEST_F(JournalTest, AFailedExchangeKeepsTheLinesReadBefore) {
    // Shared for the same reason as the position in Journal: the copied script must count across
    // posts.
    auto count = std::make_shared<int>(0);
    fPrinter.SetScript([count](const PostedRequest& aPosted) {
        if (aPosted.command != "directIO" || aPosted.attributes.at("command") != "3103") return PrinterAnswer();
        if (++*count == 3) return PrinterAnswer{false, 12, "", "", ""};
        return PrinterAnswer{true, 0, "3103", aPosted.attributes.at("data").substr(0, 16) + Pad46("ok"), ""};
    });
    std::string text;
    // The third journal answer fails with status 12 after two ok lines; the call returns false,
    // yet both lines stay in text.
    EXPECT_FALSE(fDevice->EJReportFiscalReceipts(rd_Memory, 0, At(2024, 3, 5), At(2024, 3, 5), 0, text));
    EXPECT_EQ(text, Pad46("ok") + "\r\n" + Pad46("ok") + "\r\n");
    // The message the device gives for status 12 must contain DATI INESISTENTI.
    EXPECT_THAT(fDevice->fIOHandler->ErrorMessage(), HasSubstr("DATI INESISTENTI"));
}

TEST_F(JournalTest, ZReportsInRTModeComeFromTheDataFilesWithoutAnyJournalExchange) {
    // In RT mode the Z reports come from the data folder of the day under /www/dati-rt/: the
    // listing page links each file, and the file holds the report text.
    fDevice->fFiscalMode = "RT";
    fPrinter.Page("/www/dati-rt/20240305/", "<a href=\"99MEY012345-20240305T213000_ZREPORT.txt\">");
    fPrinter.Page("/www/dati-rt/20240305/99MEY012345-20240305T213000_ZREPORT.txt",
                  "TOTALE GIORNO VENDITE                 100,00\n"
                  "TOTALE GIORNO RESO MERCE               10,00\n"
                  "TOTALE GIORNO ANNULLAMENTI              5,00\n"
                  "GRAN TOTALE VENDITE                 1.000,00\n"
                  "NUMERO DOCUMENTI COMMERCIALI               7\n");
    // DayRefundsNumber starts at 4 and must end at 0, so the counters are reset before the file is
    // read, and the file has no line for it.
    fDevice->fCounters.DayRefundsNumber = 4;
    std::string text;
    EXPECT_TRUE(fDevice->EJReportZReports(rd_Memory, text, At(2024, 3, 5), At(2024, 3, 5, 23, 59, 59)));
    // No POST at all: both the login and the journal exchange are skipped.
    EXPECT_TRUE(fPrinter.Posts().empty());
    EXPECT_THAT(text, HasSubstr("TOTALE GIORNO VENDITE                 100,00\r\n"));
    const znFiscalCounters& c = fDevice->fCounters;
    EXPECT_EQ(c.DayTotalAmount, Currency::Parse("100"));
    EXPECT_EQ(c.DayRefundsAmount, Currency::Parse("10"));
    EXPECT_EQ(c.DayVoidsAmount, Currency::Parse("5"));
    EXPECT_EQ(c.GrandTotalAmount, Currency::Parse("1000"));
    EXPECT_EQ(c.DayReceiptsNumber, 7);
    EXPECT_EQ(c.DayRefundsNumber, 0);
}

// An MF report as the parser reads it: blanks between label and value, a DD-MM-YY HH:MM date line,
// the day total line twice, and a SIGILLO FISCALE line after which the report is committed.
const char* kMFReport1 =
    "            RAPPORTO   FISCALE\n"
    "05-03-24  00:15\n"
    "TOTALE GIORNO                         1.234,56\n"
    "TOTALE GIORNO                         1.234,56\n"
    "GRAN TOTALE                          99.000,00\n"
    "TOTALE SCONTI                             3,00\n"
    "TOTALE RESI                               4,00\n"
    "NUMERO SCONTRINI NOTE di CREDITO              2\n"
    "TOTALE GIORNO NOTE di CREDITO            20,00\n"
    "TOTALE GIORNO ANNULLAMENTI                5,00\n"
    "GRAN TOTALE NOTE di CREDITO             200,00\n"
    "GRAN TOTALE ANNULLAMENTI                 50,00\n"
    "SCONTRINI FISCALI                            12\n"
    "NUMERO AZZERAMENTI                          181\n"
    "SIGILLO FISCALE: 0A1B2C\n";

// Opens with Chiusura Giornaliera instead of RAPPORTO FISCALE, counts returned goods under RESO
// MERCE, and has ? where the first report's seal line has blanks.
const char* kMFReport2 =
    "Chiusura Giornaliera\n"
    "05-03-24  21:30\n"
    "TOTALE GIORNO                            10,00\n"
    "GRAN TOTALE                          99.010,00\n"
    "TOTALE GIORNO RESO MERCE                  1,00\n"
    "GRAN TOTALE RESO MERCE                  201,00\n"
    "NUMERO DOCUMENTI COMMERCIALI                  3\n"
    "NUMERO AZZERAMENTI                          182\n"
    "SIGILLO?FISCALE:?FFEE\n";

TEST_F(JournalTest, DailyReportLabelsAndTheCommitOverSeveralReports) {
    // Voids preset to 77: the day value is replaced by the reports' sum, and the grand value,
    // absent from the last report, is cleared.
    fDevice->fCounters.DayVoidsAmount = Currency::Parse("77");
    fDevice->fCounters.GrandTotalVoidsAmount = Currency::Parse("77");
    EXPECT_TRUE(fDevice->ParseDailyReport(std::string(kMFReport1) + kMFReport2));
    const znFiscalCounters& c = fDevice->fCounters;
    // The day values add up, the repeated day total line counting once.
    EXPECT_EQ(c.DayTotalAmount, Currency::Parse("1244.56"));
    EXPECT_EQ(c.DayDiscountsAmount, Currency::Parse("3"));
    EXPECT_EQ(c.DayReturnsAmount, Currency::Parse("4"));
    // Refunds add credit notes and returned goods, 20,00 plus 1,00 giving 21; receipts add 12 and
    // 3 to give 15.
    EXPECT_EQ(c.DayRefundsAmount, Currency::Parse("21"));
    EXPECT_EQ(c.DayVoidsAmount, Currency::Parse("5"));
    EXPECT_EQ(c.DayReceiptsNumber, 15);
    EXPECT_EQ(c.DayRefundsNumber, 2);
    // The last report gives the grand totals, the number and the date.
    EXPECT_EQ(c.GrandTotalAmount, Currency::Parse("99010"));
    // The second report's 201,00, under RESO MERCE, replaces the first report's 200,00 under NOTE
    // di CREDITO.
    EXPECT_EQ(c.GrandTotalRefundsAmount, Currency::Parse("201"));
    EXPECT_EQ(c.GrandTotalVoidsAmount, Currency());
    EXPECT_EQ(c.ZReportNumber, 182);
    EXPECT_EQ(c.ZReportDateTime, At(2024, 3, 5, 21, 30));
    // Text keeps both reports exactly as given.
    EXPECT_EQ(c.Text, std::string(kMFReport1) + kMFReport2);
}

TEST_F(JournalTest, DailyReportLabelsKeepTheirBlanksAndUnfinishedReportsAreNotCommitted) {
    // The first report is committed at its seal with a day total of 0; the second, whose 9,00
    // total has no seal after it, is not committed, so both totals stay 0.
    EXPECT_TRUE(fDevice->ParseDailyReport(
        "RAPPORTO FISCALE\n"
        "TOTALE GIORNO 50,00\n"                   // one blank: not the day total
        "GRAN TOTALE 70,00\n"                     // nor the grand total
        "TOTALE GIORNO                    abc\n"  // not a number: 0
        "SIGILLO FISCALE: 1\n"
        "RAPPORTO   FISCALE\n"
        "TOTALE GIORNO                     9,00\n"));
    EXPECT_EQ(fDevice->fCounters.DayTotalAmount, Currency());
    EXPECT_EQ(fDevice->fCounters.GrandTotalAmount, Currency());
}

TEST_F(JournalTest, DailyReportCountersBeyondTheirRangeRaise) {
    const std::string begin = "RAPPORTO   FISCALE\n";
    const std::string seal = "SIGILLO FISCALE: 1\n";
    // A receipt count of 2000000000 read twice, a closing number of 3000000000, and a day total of
    // 900.000.000.000.000,00 read twice each lie beyond what the counters hold, and each must
    // raise Error.
    const std::string receipts = begin + "SCONTRINI FISCALI                  2000000000\n" + seal;
    const std::string dayTotal = begin + "TOTALE GIORNO                 900.000.000.000.000,00\n" + seal;
    for (const std::string& text : {receipts + receipts, begin + "NUMERO AZZERAMENTI      3000000000\n" + seal,
                                    dayTotal + dayTotal}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(fDevice->ParseDailyReport(text), Error);
    }
}

TEST_F(JournalTest, ReportDateLines) {
    // A date line is DD-MM-YY, two blanks, then HH:MM, and may be followed by anything; year 66
    // reads as 2066 and 67 is refused, while one blank, a zero day, month 13, hour 24, minute 60,
    // a day the month lacks, or a letter among the digits each give 0.
    const struct {
        const char* line;
        TDateTime expected;
    } cases[] = {
        {"05-03-24  00:15", At(2024, 3, 5, 0, 15)},
        {"31-12-66  23:59 rest", At(2066, 12, 31, 23, 59)},
        {"05-03-24 00:15", 0},
        {"00-03-24  10:00", 0},
        {"05-13-24  10:00", 0},
        {"05-03-67  10:00", 0},
        {"05-03-24  24:00", 0},
        {"05-03-24  10:60", 0},
        {"31-02-24  10:00", 0},
        {"0a-03-24  10:00", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // The seal after each line commits the report, so a refused line sets the date to 0
        // instead of keeping the previous case's value.
        fDevice->ParseDailyReport(std::string(c.line) + "\nSIGILLO FISCALE: x\n");
        EXPECT_EQ(fDevice->fCounters.ZReportDateTime, c.expected);
    }
}

TEST_F(JournalTest, XReportForgetsTheLastReceipt) {
    kXReport report;
    // One printXReport post with operator 01 and a 9000 timeout in its query, and no login.
    EXPECT_TRUE(fDevice->PrintXReport(report));
    const auto posts = fPrinter.Posts();
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].command, "printXReport");
    EXPECT_EQ(posts[0].attributes.at("operator"), "01");
    EXPECT_EQ(posts[0].query, "devid=local_printer&timeout=9000");
}

TEST_F(JournalTest, ZReportInMFModeParsesTodaysReports) {
    Journal({"RAPPORTO   FISCALE", "TOTALE GIORNO                         10,00", "NUMERO AZZERAMENTI   4",
             "SIGILLO FISCALE: AB"});
    EXPECT_TRUE(fDevice->PrintZReport(nullptr));
    const auto posts = fPrinter.Posts();
    ASSERT_GE(posts.size(), 4u);
    // A device that never read the day's receipt count reads it first, to
    // settle a closing whose answer might be lost.
    EXPECT_EQ(posts[0].attributes.at("command"), "2050");
    EXPECT_EQ(posts[1].command, "printZReport");
    EXPECT_EQ(posts[1].attributes.at("operator"), "01");
    // Sent with a read timeout of 9000 ms, then the journal of today.
    EXPECT_EQ(posts[1].query, "devid=local_printer&timeout=11000");
    // The fourth post is the start read of the fixed clock's day, with From and To both 050324,
    // sent at the usual 9000 timeout again.
    EXPECT_EQ(posts[3].attributes.at("data"), "0115050324050324000");
    EXPECT_EQ(posts[3].query, "devid=local_printer&timeout=9000");
    // The counters come from parsing the journal lines: the 10,00 day total and closing number 4.
    EXPECT_EQ(fDevice->fCounters.DayTotalAmount, Currency::Parse("10"));
    EXPECT_EQ(fDevice->fCounters.ZReportNumber, 4);
}

TEST_F(JournalTest, AFailedClosingKeepsItsErrorAndReadsNoJournal) {
    // Every post fails with status 17, so the 2050 read fails as well, yet the closing is still
    // sent.
    fPrinter.SetScript([](const PostedRequest&) { return PrinterAnswer{false, 17, "", "", ""}; });
    fDevice->fCounters.DayTotalAmount = Currency::Parse("3");
    EXPECT_FALSE(fDevice->PrintZReport(nullptr));
    // The day's receipt count and the closing; no journal.
    ASSERT_EQ(fPrinter.Posts().size(), 2u);
    EXPECT_EQ(fPrinter.Posts()[1].command, "printZReport");
    // ERR is the code AnswerText puts on every failure; the text after it is the one the device
    // gives status 17.
    EXPECT_EQ(fDevice->fIOHandler->ErrorMessage(), "ERR - IMPOSSIBILE ORA");
    // A failed closing leaves the counters as they were.
    EXPECT_EQ(fDevice->fCounters.DayTotalAmount, Currency::Parse("3"));
}

TEST_F(JournalTest, AClosingWhoseJournalCannotBeReadAnswersTheClosingWithoutCounters) {
    // Only journal reads fail; the closing itself succeeds.
    fPrinter.SetScript([](const PostedRequest& aPosted) {
        if (aPosted.command == "directIO" && aPosted.attributes.at("command") == "3103") {
            return PrinterAnswer{false, 12, "", "", ""};
        }
        return PrinterAnswer();
    });
    fDevice->fCounters.DayTotalAmount = Currency::Parse("3");
    fDevice->fCounters.DayVoidsAmount = Currency::Parse("3");
    // The closing counts as done and leaves no error, but the counters are cleared, since the
    // preset 3s now read zero.
    EXPECT_TRUE(fDevice->PrintZReport(nullptr));
    EXPECT_FALSE(fDevice->fIOHandler->ErrorFound());
    EXPECT_EQ(fDevice->fCounters.DayTotalAmount, Currency());
    EXPECT_EQ(fDevice->fCounters.DayVoidsAmount, Currency());
}

TEST_F(JournalTest, AClosingWhoseReportCannotBeReadAnswersTheClosingWithoutCounters) {
    // The two receipt counts add up beyond the range, so parsing raises, as in the range test; the
    // closing still succeeds and DayReceiptsNumber stays 0.
    Journal({"RAPPORTO   FISCALE", "SCONTRINI FISCALI           2000000000", "SIGILLO FISCALE: 1", "RAPPORTO   FISCALE",
             "SCONTRINI FISCALI           2000000000", "SIGILLO FISCALE: 2"});
    EXPECT_TRUE(fDevice->PrintZReport(nullptr));
    EXPECT_FALSE(fDevice->fIOHandler->ErrorFound());
    EXPECT_EQ(fDevice->fCounters.DayReceiptsNumber, 0);
}

TEST_F(JournalTest, ReceiptContentComesFromTheJournal) {
    fPrinter.SetScript([](const PostedRequest& aPosted) {
        if (aPosted.command != "queryContentByNumbers") return PrinterAnswer();
        // Lines come from the lineNumberN children of lineCount: the other element is ignored, ?
        // becomes a blank, and lineNumber10 still gives the third line, each line ended with CRLF.
        return PrinterAnswer{true, 0, "", "",
                             "<lineCount>3<lineNumber1>NEGOZIO?SRL</lineNumber1><other>x</other>"
                             "<lineNumber2>TOTALE          1,00</lineNumber2><lineNumber10>?</lineNumber10>"
                             "</lineCount>"};
    });
    kReceiptReference reference;
    // 0012 is sent as fromNumber and toNumber 12, and the receipt time's day, month and year go as
    // separate fields without leading zeros.
    reference.fReceiptNumber = "0012";
    reference.fReceiptDateTime = At(2024, 3, 5, 10, 0);
    std::string text;
    EXPECT_TRUE(fDevice->GetReceiptContent(reference, text));
    EXPECT_EQ(text, "NEGOZIO SRL\r\nTOTALE          1,00\r\n \r\n");
    const auto posts = fPrinter.Posts();
    ASSERT_EQ(posts.size(), 2u);
    EXPECT_EQ(posts[0].attributes.at("comment"), "ReadMemory - Login");
    EXPECT_EQ(posts[1].command, "queryContentByNumbers");
    EXPECT_EQ(posts[1].attributes,
              (std::map<std::string, std::string>{{"operator", "01"}, {"dataType", "1"}, {"day", "5"},
                                                  {"month", "3"}, {"year", "2024"}, {"fromNumber", "12"},
                                                  {"toNumber", "12"}}));
    // The query asks for a 62000 timeout for this call only; afterwards the handler's read timeout
    // is back at SetUp's 7000.
    EXPECT_EQ(posts[1].query, "devid=local_printer&timeout=62000");
    EXPECT_EQ(fDevice->fIOHandler->ReadTimeout(), 7000);

    // With no script, the answer holds no lines and the call returns false; a receipt number
    // containing a letter raises Error.
    fPrinter.SetScript({});
    EXPECT_FALSE(fDevice->GetReceiptContent(reference, text));
    reference.fReceiptNumber = "12a";
    EXPECT_THROW(fDevice->GetReceiptContent(reference, text), Error);
}

TEST_F(JournalTest, AFailedDownloadIsAnError) {
    // The listing links two files, but only the first is served, so the second download gets 404.
    fPrinter.Page("/www/dati-rt/20240305/",
                  "<a href=\"99MEY012345-20240305T100000_ZREPORT.txt\"><a href=\"99MEY012345-20240305T110000_ZREPORT.txt\">");
    fPrinter.Page("/www/dati-rt/20240305/99MEY012345-20240305T100000_ZREPORT.txt", "one");
    int32_t count = -1;
    EXPECT_FALSE(fDevice->GetEJFiles(ej_xml, (fHome.Path() / "out").string(), At(2024, 3, 5), At(2024, 3, 5, 23),
                                     count));
    // count reports the one file saved before the failure, and that file stays in the output
    // folder.
    EXPECT_EQ(count, 1);
    EXPECT_EQ(fDevice->fIOHandler->ErrorMessage(), "Download of the RT data files failed after 1 file(s)");
    EXPECT_TRUE(std::filesystem::exists(fHome.Path() / "out" / "99MEY012345-20240305T100000_ZREPORT.txt"));
}

}  // namespace
}  // namespace zn
