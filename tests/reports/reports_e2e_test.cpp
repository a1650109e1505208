// X and Z reports, journal reads and RT data files through the shared
// library, as a host calls them, against the printer emulator in RT and MF
// mode.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "types/currency.h"
#include "types/datetime.h"
#include "exports/host.h"
#include "io/http_client.h"
#include "io_base/test_channel.h"
#include "platform/clock.h"
#include "receipts/receipt_xml.h"
#include "tools/fpmate-sim/simulator.h"

namespace zn {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::zn::testing::LoadedLibrary;
using ::zn::testing::TempFolder;

// Unwraps MakeTime's result without a check, so each caller passes a real calendar time. Omitted
// parts default to midnight, so At(2024, 1, 30) is 00:00:00.
fpmate::PrinterTime At(int aYear, int aMonth, int aDay, int aHour = 0, int aMinute = 0, int aSecond = 0) {
    return *fpmate::MakeTime(aYear, aMonth, aDay, aHour, aMinute, aSecond);
}

// Pads to two digits for dates in references and request times: 5 gives "05" and 12 stays "12".
// Values from 100 up pass through with all their digits.
std::string Two(int aValue) { return (aValue < 10 ? "0" : "") + std::to_string(aValue); }

// Built once on first use and shared by every test in the process, so the library is loaded a
// single time however many tests run.
const LoadedLibrary& Library() {
    static const LoadedLibrary library;
    return library;
}

// An export's answer, its fragment parsed.
struct Result {
    // The export's return value: 0 on success and -1 on the failures these tests check. output is
    // the XML fragment and error the message text.
    int16_t code = 0;
    std::string output;
    std::string error;
    // Holds the output wrapped in a single <r> root, because the fragment may have several
    // top-level elements. It is shared, so copies of a Result read one parse.
    std::shared_ptr<pugi::xml_document> document;

    // Reads a top-level element of the fragment. A missing element yields an empty string, which
    // the tests compare against directly.
    std::string Get(const char* aName) const { return document->first_child().child(aName).text().get(); }
    Currency Amount(const char* aName) const { return Currency::Parse(Get(aName)); }
    // std::stoi throws on empty or non-numeric text, so a missing number fails the test with an
    // exception rather than a value.
    int Number(const char* aName) const { return std::stoi(Get(aName)); }
    // Collects each Line under the fragment's Text element in document order. With no Text element
    // the list is empty.
    std::vector<std::string> Lines() const {
        std::vector<std::string> lines;
        for (const pugi::xml_node line : document->first_child().child("Text").children("Line")) {
            lines.push_back(line.text().get());
        }
        return lines;
    }
    // Ends each line with a newline, so HasSubstr can search the whole printed report in one
    // string.
    std::string Text() const {
        std::string text;
        for (const std::string& line : Lines()) text += line + "\n";
        return text;
    }
};

class ReportsEndToEnd : public ::testing::Test {
protected:
    // CLOSE is sent only when OPEN gave a handle. Then the simulator stops and the home variable
    // is removed, so the next test starts from its own folder.
    void TearDown() override {
        if (fHandle != 0) Call("CLOSE");
        if (fSim) fSim->Stop();
        unsetenv("ZNRP_HOME");
    }

    // Order matters here. The home folder is set before the library opens, and the clock is set
    // before the simulator starts so the first documents already carry that time.
    void Start(fpmate::FiscalMode aMode, std::optional<fpmate::PrinterTime> aClock = std::nullopt) {
        setenv("ZNRP_HOME", fHome.String().c_str(), 1);
        fpmate::SimulatorOptions options;
        // The serial the tests expect back as DeviceSerialNumber and inside refund references.
        options.serial = "99MEY012345";
        options.mode = aMode;
        fSim = std::make_unique<fpmate::Simulator>(options);
        if (aClock) fSim->SetClock(*aClock);
        fSim->Start();
        // OPEN runs with handle 0 and answers the handle that every later request carries.
        const Result open = Call("OPEN");
        ASSERT_EQ(open.code, 0) << open.output;
        fHandle = open.Number("Handle");
        ASSERT_NE(fHandle, 0);
    }

    // Every request names the driver, the current handle, the simulator's URL and timeouts of 3000
    // and 10000. aDocuments follows the Connection element; an empty one sends the bare request
    // that GETSTATUS and PRINTZR accept.
    Result Call(const char* aExport, const std::string& aDocuments = "") {
        const std::string request = "<Request><Driver>ZNRP_EPSFPXML_20</Driver><Handle>" + std::to_string(fHandle) +
                                    "</Handle><LogId>reports</LogId><Connection><Type>http</Type><URL>" +
                                    fSim->Url() +
                                    "</URL><ConnectTimeout>3000</ConnectTimeout><ReadTimeout>10000</ReadTimeout>"
                                    "</Connection>" +
                                    aDocuments + "</Request>";
        const testing::Answer answer = Library().Call(aExport, request);
        // The answer's three parts are kept as they came, with the parsed output beside them.
        Result result{answer.result, answer.output, answer.error, std::make_shared<pugi::xml_document>()};
        result.document->load_string(("<r>" + answer.output + "</r>").c_str());
        return result;
    }

    // The printer's own fiscal documents, posted as the till's software would.
    void Post(const std::string& aDocument) {
        // Talks to the simulator directly, bypassing the library, so these documents reach the
        // totals as the till's own sales and not as library calls.
        ZN_HttpClient client;
        client.SetContentType("text/xml; charset=UTF-8");
        ASSERT_TRUE(client.Post(fSim->Url() + "/cgi-bin/fpmate.cgi?devid=local_printer&timeout=10000",
                                "<?xml version=\"1.0\" encoding=\"utf-8\"?><Envelope xmlns=\"s\" "
                                "xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><Body>" +
                                    aDocument + "</Body></Envelope>"));
        // A document the simulator rejects fails the test at the post, so later totals never hide
        // a missing sale.
        ASSERT_THAT(client.Response(), HasSubstr("success=\"true\"")) << aDocument;
    }
    // A quantity of 1.000 makes aPrice the whole line amount.
    static std::string Item(const std::string& aDescription, const std::string& aPrice, const std::string& aVat) {
        return "<printRecItem operator=\"01\" description=\"" + aDescription + "\" quantity=\"1.000\" unitPrice=\"" +
               aPrice + "\" vatID=\"" + aVat + "\" department=\"1\" justification=\"1\"/>";
    }
    // A cash payment: payment type 0 at index 00.
    static std::string Cash(const std::string& aAmount) {
        return "<printRecTotal operator=\"01\" description=\"CONTANTI\" payment=\"" + aAmount +
               "\" paymentType=\"0\" index=\"00\"/>";
    }
    // One receipt, built in this order: its items, a cash total of aCash, then the end of the
    // receipt.
    void Sale(const std::string& aLines, const std::string& aCash) {
        Post("<printerFiscalReceipt><beginFiscalReceipt operator=\"01\"/>" + aLines + Cash(aCash) +
             "<endFiscalReceipt operator=\"01\"/></printerFiscalReceipt>");
    }
    // An RT refund or void of document aNumber of the open day.
    void Returned(const std::string& aKind, int aNumber, const std::string& aLines) {
        // The date in the reference comes from the simulator's clock, not the host's.
        const fpmate::TimeParts p = fpmate::PartsOf(fSim->Clock());
        // Pads to four digits only for numbers below 100: 3 gives "0003" and 12 gives "0012".
        const std::string number = std::string(aNumber < 10 ? "000" : "00") + std::to_string(aNumber);
        // The day is still open, so its closing will be the one after the last Z report.
        const int closing = fSim->Totals().lastZNumber + 1;
        // Example: a void of document 3 on 30 January 2024, before any closing, gives "VOID 0001
        // 0003 30012024 99MEY012345".
        const std::string reference = aKind + " " + std::string(closing < 10 ? "000" : "00") +
                                      std::to_string(closing) + " " + number + " " + Two(p.day) + Two(p.month) +
                                      std::to_string(p.year) + " " + fSim->SerialNumber();
        // Message type 4 carries the reference. A void passes no lines, so it sends no payment
        // either.
        Post("<printerFiscalReceipt><printRecMessage operator=\"01\" messageType=\"4\" message=\"" + reference +
             "\"/>" + aLines + "<endFiscalReceipt operator=\"01\"/></printerFiscalReceipt>");
    }

    // Joins the date part of aValue with the given time: 30 January 2024 and "00:00:00" give
    // "2024-01-30T00:00:00".
    static std::string Day(TDateTime aValue, const char* aTime) {
        const DateTimeParts p = DecodeDateTime(aValue);
        return std::to_string(p.year) + "-" + Two(p.month) + "-" + Two(p.day) + "T" + aTime;
    }
    // Asks for the whole current day by Now(), from 00:00:00 to 23:59:59.
    Result EJReport(const std::string& aType, const std::string& aDestination) {
        const TDateTime today = Now();
        return Call("EJREPORT", "<EJReport><ReportType>" + aType + "</ReportType><ReportDestination>" + aDestination +
                                    "</ReportDestination><StartDate>" + Day(today, "00:00:00") +
                                    "</StartDate><EndDate>" + Day(today, "23:59:59") + "</EndDate></EJReport>");
    }
    // The request type is always xml here. aFolder goes through as given, so an empty string
    // reaches the library as an empty folder name.
    Result GetEJFiles(const std::string& aStart, const std::string& aEnd, const std::string& aFolder) {
        return Call("GETEJFILES", "<EJRequest><RequestType>xml</RequestType><StartDate>" + aStart +
                                      "</StartDate><EndDate>" + aEnd + "</EndDate><OutputDir>" + aFolder +
                                      "</OutputDir></EJRequest>");
    }
    // Sorted so a test can pick a file by its index, whatever order the directory iterator yields.
    static std::vector<std::string> Files(const std::filesystem::path& aFolder) {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(aFolder)) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    // The per-test folder the home variable points at. Data files fetched in the range test also
    // land below it.
    TempFolder fHome;
    std::unique_ptr<fpmate::Simulator> fSim;
    // Stays 0 until OPEN succeeds; TearDown relies on this to skip CLOSE.
    int fHandle = 0;
};

TEST_F(ReportsEndToEnd, XReportPrintsAndAnswersTheLastDocument) {
    Start(fpmate::FiscalMode::RT);
    Sale(Item("PANE", "2.500", "1"), "5.00");
    // Counted after the sale, so the X report alone must add exactly one paper document.
    const size_t before = fSim->PaperDocumentCount();
    const Result x = Call("PRINTXR", "<XReport><StoreCode>01</StoreCode></XReport>");
    ASSERT_EQ(x.code, 0) << x.output;
    EXPECT_EQ(x.Get("Error"), "False");
    EXPECT_EQ(fSim->PaperDocumentCount(), before + 1);
    EXPECT_EQ(x.Get("DeviceSerialNumber"), "99MEY012345");
    // An RT printer answers no server serial.
    EXPECT_EQ(x.Get("ServerSerialNumber"), "");
    EXPECT_NE(x.Get("LogFileName"), "");
    // An X report closes nothing.
    EXPECT_TRUE(fSim->Totals().dayOpen);
}

TEST_F(ReportsEndToEnd, RTDayOfSalesRefundsAndVoidsClosedByTheZReport) {
    Start(fpmate::FiscalMode::RT);
    // Receipts in order: 12.50, 1.20 and 8.00, which are documents 1 to 3.
    Sale(Item("PANE", "2.500", "1") + Item("VINO", "10.000", "1"), "20.00");  // 1: 12.50
    Sale(Item("LATTE", "1.200", "1"), "1.20");                                // 2: 1.20
    Sale(Item("OLIO", "8.000", "1"), "10.00");                                // 3: 8.00
    Returned("REFUND", 1, Item("VINO", "10.000", "1") + Cash("10.00"));      // 4: refund 10.00
    Returned("VOID", 3, "");                                                   // 5: void 8.00
    const fpmate::SimulatorTotals sold = fSim->Totals();
    // The refund and void leave the day's sales at 12.50 + 1.20 + 8.00 = 21.70, which the Z report
    // must give as its day total.
    ASSERT_EQ(sold.daySales, fpmate::Amount::FromCents(2170));

    const Result z = Call("PRINTZR", "<ZReport/>");
    ASSERT_EQ(z.code, 0) << z.output << z.error;
    // The RT data files carry no closing number: the counters' number stays 0.
    EXPECT_EQ(z.Get("ZReportNumber"), "0");
    EXPECT_EQ(z.Get("DeviceSerialNumber"), "99MEY012345");
    EXPECT_EQ(z.Amount("DayTotalAmount"), Currency::Parse("21.70"));
    // The 10.00 refund of document 1 and the 8.00 void of document 3 come back apart from the
    // sales total.
    EXPECT_EQ(z.Amount("DayRefundsAmount"), Currency::Parse("10"));
    EXPECT_EQ(z.Amount("DayVoidsAmount"), Currency::Parse("8"));
    EXPECT_EQ(z.Number("DayReceiptsNumber"), sold.dayCommercialDocuments);
    // Refunds of the day are answered as an amount, while their count stays 0.
    EXPECT_EQ(z.Number("DayRefundsNumber"), 0);
    // Compared to two decimals, since the simulator's grand total is its own amount type.
    EXPECT_EQ(z.Amount("GrandTotalAmount").ToFixed(2), sold.grandSales.Fixed(2));
    EXPECT_EQ(z.Amount("GrandTotalRefundsAmount"), Currency::Parse("10"));
    EXPECT_EQ(z.Amount("GrandTotalVoidsAmount"), Currency::Parse("8"));
    EXPECT_THAT(z.Text(), HasSubstr("TOTALE GIORNO VENDITE"));
    EXPECT_FALSE(fSim->Totals().dayOpen);

    // A second closing of the same day adds its day values to the first's.
    Sale(Item("PANE", "3.000", "1"), "3.00");
    // No documents part: PRINTZR is sent with the bare request.
    const Result second = Call("PRINTZR");
    ASSERT_EQ(second.code, 0) << second.output;
    EXPECT_EQ(fSim->Totals().lastZNumber, 2);
    // 21.70 from the first closing plus the 3.00 sale after it gives 24.70.
    EXPECT_EQ(second.Amount("DayTotalAmount"), Currency::Parse("24.70"));
    EXPECT_EQ(second.Number("DayReceiptsNumber"), sold.dayCommercialDocuments + 1);
    // The simulator started empty, so its grand total equals the sum of both closings' day totals.
    EXPECT_EQ(second.Amount("GrandTotalAmount"), Currency::Parse("24.70"));

    // The Z reports of the day, from the data files.
    const Result journal = EJReport("zreport", "memory");
    ASSERT_EQ(journal.code, 0) << journal.output;
    EXPECT_THAT(journal.Text(), HasSubstr("TOTALE GIORNO VENDITE"));
}

// A closing whose data files cannot be read is answered as an error that
// says the day was closed: zero takings answered as success would be booked,
// and a failure without that would make the host close again.
TEST_F(ReportsEndToEnd, RTClosingWhoseDataFilesCannotBeReadSaysSo) {
    Start(fpmate::FiscalMode::RT);
    // Each case makes the Z report text unreadable in its own way: a body whose value is not a
    // number, or an HTTP 500 with no body.
    const struct {
        const char* title;
        fpmate::FaultKind kind;
        const char* body;
        const char* reason;
    } cases[] = {
        {"Z report value that is not a number", fpmate::FaultKind::Answer, "TOTALE GIORNO VENDITE              abc\n",
         "'abc' is not a valid floating point value"},
        {"Z report text that cannot be fetched", fpmate::FaultKind::HttpStatus, "",
         "Reading of the RT data files failed"},
    };
    for (const auto& c : cases) {
        // A new sale each round, so every case closes a day that has takings.
        Sale(Item("PANE", "2.500", "1"), "2.50");
        // The closings before this round. The Z report must still be printed and counted, as the
        // check after the call shows.
        const int closings = fSim->Totals().lastZNumber;
        fpmate::Fault unreadable;
        unreadable.kind = c.kind;
        unreadable.body = c.body;
        unreadable.httpStatus = 500;
        // A count of 100 keeps the fault alive for every read of the Z report text during this one
        // call. ClearFaults then lets the next case start clean.
        unreadable.count = 100;
        // Aimed at the Z report text file, so the closing command itself goes through, as the
        // lastZNumber check confirms.
        unreadable.match = "ZREPORT.txt";
        fSim->InjectFault(unreadable);
        const Result z = Call("PRINTZR", "<ZReport/>");
        fSim->ClearFaults();
        // The day is closed whatever the read gives.
        EXPECT_EQ(fSim->Totals().lastZNumber, closings + 1) << c.title;
        EXPECT_EQ(z.code, -1) << c.title;
        EXPECT_EQ(z.Get("Error"), "True") << c.title;
        // The message first says the Z report was printed, then names the cause.
        EXPECT_THAT(z.error, ::testing::StartsWith("Z report printed, but its counters could not be read")) << c.title;
        EXPECT_THAT(z.error, HasSubstr(c.reason)) << c.title;
    }
}

TEST_F(ReportsEndToEnd, ReceiptsPrintedThroughTheLibraryAddUpInTheZReport) {
    Start(fpmate::FiscalMode::RT);
    // Prints one receipt through the library from a simple sale of aPrice, changed to the given
    // type and references. The answer is returned so later receipts can refer to it.
    const auto print = [&](const std::string& aType, const std::string& aPrice, const std::string& aReferences) {
        test::ReceiptXml receipt = test::SimpleSale(aPrice);
        receipt.type = aType;
        receipt.references = aReferences;
        const Result printed = Call("PRINTFR", receipt.Text());
        EXPECT_EQ(printed.code, 0) << printed.output << printed.error;
        return printed;
    };
    // Points at an earlier receipt by the date, number and closing number from its own answer,
    // with the fixed serial.
    const auto reference = [](const Result& aOriginal) {
        return "<References><OriginalReceipt><ReceiptDateTime>" + aOriginal.Get("ReceiptDateTime") +
               "</ReceiptDateTime><ReceiptNumber>" + aOriginal.Get("ReceiptNumber") +
               "</ReceiptNumber><DeviceSerialNumber>99MEY012345</DeviceSerialNumber><EJClosingNumber>" +
               aOriginal.Get("EJClosingNumber") + "</EJClosingNumber></OriginalReceipt></References>";
    };
    const Result first = print("sale", "12.50", "");
    const Result second = print("sale", "7.00", "");
    // Refunds 5.00 of the first sale's 12.50.
    print("refund", "5.00", reference(first));
    // Voids the whole 7.00 of the second sale.
    print("void", "7.00", reference(second));
    const fpmate::SimulatorTotals sold = fSim->Totals();
    ASSERT_EQ(sold.dayCommercialDocuments, 4);

    const Result z = Call("PRINTZR");
    ASSERT_EQ(z.code, 0) << z.output << z.error;
    // Sales of 12.50 + 7.00 give 19.50. The refund and void add nothing to that sum and come back
    // in their own amounts.
    EXPECT_EQ(z.Amount("DayTotalAmount"), Currency::Parse("19.50"));
    EXPECT_EQ(z.Amount("DayRefundsAmount"), Currency::Parse("5"));
    EXPECT_EQ(z.Amount("DayVoidsAmount"), Currency::Parse("7"));
    EXPECT_EQ(z.Number("DayReceiptsNumber"), 4);
    EXPECT_EQ(z.Amount("GrandTotalAmount"), Currency::Parse("19.50"));
    EXPECT_EQ(z.Amount("GrandTotalRefundsAmount"), Currency::Parse("5"));
    EXPECT_EQ(z.Amount("GrandTotalVoidsAmount"), Currency::Parse("7"));
}

TEST_F(ReportsEndToEnd, MFDayClosedTwiceSumsBothReportsOfTheJournal) {
    Start(fpmate::FiscalMode::MF);
    // Sales of 12.50 and 1.20: two receipts totalling 13.70 before the first closing.
    Sale(Item("PANE", "2.500", "1") + Item("VINO", "10.000", "1"), "20.00");
    Sale(Item("LATTE", "1.200", "1"), "1.20");
    const fpmate::SimulatorTotals sold = fSim->Totals();

    const Result z = Call("PRINTZR", "<ZReport/>");
    ASSERT_EQ(z.code, 0) << z.output << z.error;
    // In MF mode closings are numbered, unlike RT, where ZReportNumber stays 0.
    EXPECT_EQ(z.Number("ZReportNumber"), 1);
    EXPECT_EQ(z.Amount("DayTotalAmount"), Currency::Parse("13.70"));
    EXPECT_EQ(z.Number("DayReceiptsNumber"), 2);
    EXPECT_EQ(z.Amount("GrandTotalAmount").ToFixed(2), sold.grandSales.Fixed(2));
    EXPECT_THAT(z.Text(), HasSubstr("RAPPORTO   FISCALE"));

    Sale(Item("OLIO", "8.000", "1"), "10.00");
    const Result second = Call("PRINTZR");
    ASSERT_EQ(second.code, 0) << second.output;
    EXPECT_EQ(second.Number("ZReportNumber"), 2);
    // 13.70 from the first closing plus 8.00 gives 21.70, summed over both Z reports in the
    // journal.
    EXPECT_EQ(second.Amount("DayTotalAmount"), Currency::Parse("21.70"));
    EXPECT_EQ(second.Number("DayReceiptsNumber"), 3);
    EXPECT_EQ(second.Amount("GrandTotalAmount"), Currency::Parse("21.70"));

    // Printed on paper, so the answer carries no text lines.
    const Result printed = EJReport("zreport", "printer");
    EXPECT_EQ(printed.code, 0) << printed.output;
    EXPECT_TRUE(printed.Lines().empty());
    const Result receipts = EJReport("fiscalreceipt", "memory");
    ASSERT_EQ(receipts.code, 0) << receipts.output;
    EXPECT_THAT(receipts.Text(), HasSubstr("OLIO"));
    const Result nonFiscal = EJReport("nonfiscalreceipt", "memory");
    // Non-fiscal receipts cannot be read from the journal, and the answer says so.
    EXPECT_EQ(nonFiscal.code, -1);
    EXPECT_EQ(nonFiscal.error, "Non Fiscal Receipt Read is not supported.");
}

// The journal reads after a closing succeed by themselves: they must not turn
// a refused closing into a closed day.
TEST_F(ReportsEndToEnd, ARefusedMFClosingIsAnsweredWhateverTheJournalSays) {
    Start(fpmate::FiscalMode::MF);
    Sale(Item("PANE", "2.500", "1"), "2.50");
    fpmate::Fault refusal;
    refusal.kind = fpmate::FaultKind::PrinterError;
    // Status 17 with a count of 1, so only the first request after injection fails.
    refusal.printerStatus = 17;
    refusal.count = 1;
    fSim->InjectFault(refusal);
    const Result z = Call("PRINTZR", "<ZReport/>");
    EXPECT_EQ(z.code, -1);
    EXPECT_EQ(z.error, "PRINTER_ERROR - IMPOSSIBILE ORA");
    // The refused closing leaves no Z report in the simulator.
    EXPECT_EQ(fSim->Totals().lastZNumber, 0);

    // With the fault used up, the next closing goes through and is numbered 1, so the refused one
    // was never counted.
    const Result next = Call("PRINTZR", "<ZReport/>");
    ASSERT_EQ(next.code, 0) << next.error;
    EXPECT_EQ(next.Number("ZReportNumber"), 1);
}

TEST_F(ReportsEndToEnd, RTDataFilesOfARangeAcrossMidnight) {
    // The first day's sale and closing happen ten minutes before midnight.
    Start(fpmate::FiscalMode::RT, At(2024, 1, 30, 23, 50));
    Sale(Item("PANE", "2.500", "1"), "5.00");
    ASSERT_EQ(Call("PRINTZR").code, 0);
    // Twenty minutes later the date is the 31st, so the second closing's files go to the next
    // day's folder.
    fSim->SetClock(At(2024, 1, 31, 0, 10));
    Sale(Item("VINO", "10.000", "1"), "10.00");
    ASSERT_EQ(Call("PRINTZR").code, 0);
    // Each closing leaves two data files for its day.
    ASSERT_EQ(fSim->RtDataFiles("20240130").size(), 2u);
    ASSERT_EQ(fSim->RtDataFiles("20240131").size(), 2u);

    const std::filesystem::path out = fHome.Path() / "ej" / "range";
    // 22:00 on the 30th to 01:00 on the 31st covers both closings.
    const Result all = GetEJFiles("2024-01-30T22:00:00", "2024-01-31T01:00:00", out.string());
    ASSERT_EQ(all.code, 0) << all.output;
    EXPECT_EQ(all.Number("FilesCount"), 4);
    const std::vector<std::string> files = Files(out);
    ASSERT_EQ(files.size(), 4u);
    // Every name starts with the serial and a stamp of the 30th or the 31st.
    for (const std::string& name : files) EXPECT_TRUE(name.starts_with("99MEY012345-2024013")) << name;
    // Saved with CR LF line ends.
    std::ifstream zreport(out / files[1], std::ios::binary);
    // Read in binary, so any CR before an LF is kept for the check below.
    const std::string text((std::istreambuf_iterator<char>(zreport)), std::istreambuf_iterator<char>());
    EXPECT_THAT(text, HasSubstr("TOTALE GIORNO VENDITE"));
    // The first LF must directly follow a CR. A bare LF earlier in the text would sit at a
    // different place than the LF of the first CR LF.
    EXPECT_EQ(text.find('\n'), text.find("\r\n") + 1);

    const std::filesystem::path later = fHome.Path() / "ej" / "later";
    // Starting at 23:55 leaves out the 23:50 closing, so only the two files of the 00:10 one come.
    const Result second = GetEJFiles("2024-01-30T23:55:00", "2024-01-31T23:59:59", later.string());
    ASSERT_EQ(second.code, 0) << second.output;
    EXPECT_EQ(second.Number("FilesCount"), 2);
    for (const std::string& name : Files(later)) EXPECT_TRUE(name.starts_with("99MEY012345-20240131T0010")) << name;
}

TEST_F(ReportsEndToEnd, EmptyOrUncreatableOutputFolder) {
    Start(fpmate::FiscalMode::RT);
    // An empty folder is refused, with the folder shown as [].
    const Result empty = GetEJFiles("2024-01-30T00:00:00", "2024-01-31T00:00:00", "");
    EXPECT_EQ(empty.code, -1);
    EXPECT_EQ(empty.error, "Cannot create the output folder []");
    // A plain file where a folder would go makes any path below it impossible to create.
    std::ofstream(fHome.Path() / "file") << "x";
    const std::string blocked = (fHome.Path() / "file" / "ej").string();
    const Result uncreatable = GetEJFiles("2024-01-30T00:00:00", "2024-01-31T00:00:00", blocked);
    EXPECT_EQ(uncreatable.code, -1);
    EXPECT_EQ(uncreatable.error, "Cannot create the output folder [" + blocked + "]");
    // The failed answer still carries a file count, of 0.
    EXPECT_EQ(uncreatable.Get("FilesCount"), "0");
    // The device stays usable.
    EXPECT_EQ(Call("GETSTATUS").code, 0);
}

}  // namespace
}  // namespace zn
