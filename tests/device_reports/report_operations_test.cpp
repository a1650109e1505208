/*
 * Tests the X and Z report operations of kFiscalPrinterDevice, driven through Pub_PrintXReport and
 * Pub_PrintZReport on a recording device that also answers the last-document, fiscal memory, RT
 * server and processor hooks. The tests cover three paths. On the printer path the device checks
 * readiness, prints the report and reads the last document. On the RT server path the server is
 * asked for till totals and the device then prints a non-fiscal summary whose lines also become
 * the counters' text. On the processor path the counters come straight from the processor. The
 * fixture fixes the clock, the counters and the server answer so every number in the results can
 * be traced back to them. A second fixture points the working directory at a temporary folder to
 * test saving and loading the Z report date file.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "types/error.h"
#include "device/device_fixture.h"
#include "device/fiscal_processor_caller.h"
#include "documents/request_documents.h"
#include "device/results.h"
#include "platform/clock.h"

namespace zn {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::zn::testing::DeviceTest;
using ::zn::testing::kRecordingDevice;

// Milliseconds are always zero, and the time fields default to midnight.
TDateTime At(int aYear, int aMonth, int aDay, int aHour = 0, int aMinute = 0, int aSecond = 0) {
    return EncodeDateTime({aYear, aMonth, aDay, aHour, aMinute, aSecond, 0});
}

// The recording device with answers for the report primitives and stand-ins
// for the RT server and the processor.
class kReportDevice : public kRecordingDevice {
public:
    using kRecordingDevice::kRecordingDevice;

    // What the last-document primitive answers.
    TDateTime fLastDateTime = At(2024, 3, 3, 21, 30);
    // Answered as the report number by the last-document primitive.
    std::string fLastNumber = "0099";
    // Copied into the inherited fCounters only after a successful printer Z report or processor
    // report.
    znFiscalCounters fPrinterCounters;
    // Copied into fRTServerTillReportInfo only when fServerAccepts is set.
    kRTServerTillReportInfo fServerAnswer;
    bool fServerAccepts = true;
    bool fProcessorAccepts = true;
    // One entry per header line of each non-fiscal receipt: the size, "lead" or "?" for the
    // section, then the text.
    std::vector<std::string> fHeaders;
    // One entry per normal line: the alignment name, " size?" when the size isn't 1, " bold" when
    // bold is set, then the text between bars.
    std::vector<std::string> fPrinted;

    bool BeginNonFiscal(kNFReceipt& aReceipt) override {
        for (const auto& line : aReceipt.fHeaderLines) {
            const auto& text = static_cast<const kReceiptMessageTextLine&>(*line);
            fHeaders.push_back(std::to_string(text.fSize) + (text.fSection == rs_lead ? " lead " : " ? ") +
                               text.fValue);
        }
        return kRecordingDevice::BeginNonFiscal(aReceipt);
    }
    bool PrintNormal(kReceipt* aReceipt, kReceiptMessageTextLine& aLine) override {
        // Indexed directly by fAlignment's value.
        static const char* kAlign[] = {"none", "right", "center", "left"};
        fPrinted.push_back(std::string(kAlign[aLine.fAlignment]) + (aLine.fSize == 1 ? "" : " size?") +
                           (HasEffect(aLine.fEffects, le_bold) ? " bold" : "") + "|" + aLine.fValue + "|");
        return kRecordingDevice::PrintNormal(aReceipt, aLine);
    }
    bool PrintZReport(kZReport* aReport) override {
        // Counters change only when the base call succeeds, so a failing Z report leaves fCounters
        // untouched.
        const bool ok = kRecordingDevice::PrintZReport(aReport);
        if (ok) fCounters = fPrinterCounters;
        return ok;
    }
    bool GetLastDocumentInfo(TDateTime& aDateTime, std::string& aNumber, std::string& aEJNumber,
                             std::string& aEJClosingNumber, std::string& aSerialNumber) override {
        // Fixed answers are written first, then the base is called so the call is still recorded
        // and can still be made to fail.
        aDateTime = fLastDateTime;
        aNumber = fLastNumber;
        aEJNumber = "0005";
        aEJClosingNumber = "0012";
        aSerialNumber = "99MEY000123";
        return kRecordingDevice::GetLastDocumentInfo(aDateTime, aNumber, aEJNumber, aEJClosingNumber, aSerialNumber);
    }
    bool GetRemainingFiscalMemory(int32_t& aRemaining) override {
        aRemaining = 1234;
        return kRecordingDevice::GetRemainingFiscalMemory(aRemaining);
    }

protected:
    // Records "CloseTill" for a Z report and "XReport" otherwise. When the server refuses, the
    // inherited server info is left unchanged.
    bool RTServerTillReport(kReceiptPrinterHandler&, bool aCloseTill) override {
        fCalls.push_back(aCloseTill ? "CloseTill" : "XReport");
        if (fServerAccepts) fRTServerTillReportInfo = fServerAnswer;
        return fServerAccepts;
    }
    // A refusal hands its message back through aErrorMessage. An acceptance loads the printer
    // counters, just as a printed Z report does.
    bool ProcessorReport(bool aZReport, std::string& aErrorMessage) override {
        fCalls.push_back(aZReport ? "ProcessZReport" : "ProcessXReport");
        if (!fProcessorAccepts) {
            aErrorMessage = "processor says no";
            return false;
        }
        fCounters = fPrinterCounters;
        return true;
    }
};

class ReportOperationsTest : public DeviceTest {
protected:
    // The handler is filled before the device is built, with store codes S1 and S2 so fCalls shows
    // which report was printed. The line length of 46 sets the width of the summary amount lines.
    // The fixed clock supplies the server X report's date and the time printed at its end.
    void SetUp() override {
        DeviceTest::SetUp();
        fHandler.Deserialize(Request("<XReport><StoreCode>S1</StoreCode></XReport>"
                                     "<ZReport><StoreCode>S2</StoreCode></ZReport>"),
                             {dt_XReport, dt_ZReport});
        fDevice = std::make_unique<kReportDevice>(fHandler);
        fDevice->fLineLength = 46;
        fDevice->fSerialNumber = "99MEY000123";
        znFiscalCounters& c = fDevice->fPrinterCounters;
        c.GrandTotalAmount = Currency::Parse("5000");
        c.GrandTotalRefundsAmount = Currency::Parse("50");
        c.GrandTotalVoidsAmount = Currency::Parse("25");
        c.DayTotalAmount = Currency::Parse("250");
        c.DayDiscountsAmount = Currency::Parse("3");
        c.DayReturnsAmount = Currency::Parse("4");
        c.DayRefundsAmount = Currency::Parse("10");
        c.DayVoidsAmount = Currency::Parse("5");
        c.DayReceiptsNumber = 42;
        c.DayRefundsNumber = 2;
        c.ZReportNumber = 12;
        c.ZReportDateTime = At(2024, 3, 3, 22);
        // Expected verbatim as the result text on both the printer and processor paths.
        c.Text = "\r\nCHIUSURA";
        kRTServerTillReportInfo& s = fDevice->fServerAnswer;
        s.fTillSerialNumber = "TILL0001";
        s.fServerSerialNumber = "SRV0042";
        s.fnRecNumber = 42;
        s.fzRepNumber = 17;
        s.fzRepDateTime = At(2024, 3, 3, 23, 5, 59);
        s.fDailyAmount = Currency::Parse("250");
        s.fSalesAmount = Currency::Parse("265");
        s.fRefundsAmount = Currency::Parse("10");
        s.fVoidsAmount = Currency::Parse("5");
        SetClockForTesting(At(2024, 3, 4, 8, 1, 2));
    }
    void TearDown() override {
        // Restores the real clock and destroys the device before the base fixture tears down.
        SetClockForTesting(std::nullopt);
        fDevice.reset();
        DeviceTest::TearDown();
    }

    kReceiptPrinterHandler fHandler;
    std::unique_ptr<kReportDevice> fDevice;
};

// On the printer path, number and date come from the last document, and ServerSerialNumber stays
// empty.
TEST_F(ReportOperationsTest, XReportOnThePrinterAnswersTheLastDocument) {
    _int_PRINTXR_result r;
    fDevice->Pub_PrintXReport(fHandler, r);
    EXPECT_THAT(fDevice->fCalls, ElementsAre("IsReady", "PrintXReport S1", "GetLastDocumentInfo"));
    EXPECT_FALSE(r.Error);
    EXPECT_EQ(r.ErrorText, "");
    EXPECT_EQ(r.XReportNumber, "0099");
    EXPECT_EQ(r.XReportDateTime, At(2024, 3, 3, 21, 30));
    EXPECT_EQ(r.EJNumber, "0005");
    EXPECT_EQ(r.EJClosingNumber, "0012");
    EXPECT_EQ(r.DeviceSerialNumber, "99MEY000123");
    EXPECT_EQ(r.ServerSerialNumber, "");
    EXPECT_EQ(r.LogFileName, fDevice->fIOHandler->GetLogFileName());
}

// Each case checks that results arriving with stale values come back empty or zero after a
// failure. In the second case the printer is not ready and the reset fails, so nothing is printed.
TEST_F(ReportOperationsTest, PrinterFailuresClearTheNumberAndDate) {
    struct Case {
        std::vector<std::string> failing;
        bool ready;
        std::vector<std::string> xCalls;
        std::string message;
    };
    const std::vector<Case> cases = {
        {{"PrintXReport"}, true, {"IsReady", "PrintXReport S1"}, "PrintXReport failed"},
        {{"ResetPrinter"}, false, {"IsReady", "ResetPrinter"}, "ResetPrinter failed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        fDevice->fCalls.clear();
        // PrintZReport fails in every case, so the Z report run fails as well.
        fDevice->fFailing = {c.failing.begin(), c.failing.end()};
        fDevice->fFailing.insert("PrintZReport");
        fDevice->fReady = c.ready;
        // Clearing the custom error first makes ErrorText come from this run only.
        fDevice->fIOHandler->ResetCustomError();
        _int_PRINTXR_result x;
        x.XReportNumber = "stale";
        x.XReportDateTime = 1;
        fDevice->Pub_PrintXReport(fHandler, x);
        EXPECT_THAT(fDevice->fCalls, ElementsAreArray(c.xCalls));
        EXPECT_TRUE(x.Error);
        EXPECT_EQ(x.ErrorText, c.message);
        EXPECT_EQ(x.XReportNumber, "");
        EXPECT_EQ(x.XReportDateTime, 0);

        fDevice->fIOHandler->ResetCustomError();
        _int_PRINTZR_result z;
        z.ZReportNumber = "stale";
        z.ZReportDateTime = 1;
        z.RemainingFiscalMemory = 9;
        fDevice->Pub_PrintZReport(fHandler, z);
        EXPECT_TRUE(z.Error);
        EXPECT_EQ(z.ZReportNumber, "");
        EXPECT_EQ(z.ZReportDateTime, 0);
        EXPECT_EQ(z.RemainingFiscalMemory, 0);
        EXPECT_EQ(z.DayTotalAmount, Currency());
    }
}

// On the printer path, the Z report number comes from the counters, while its date comes from the
// last document (21:30 rather than the counters' 22:00).
TEST_F(ReportOperationsTest, ZReportOnThePrinterAnswersTheCounters) {
    _int_PRINTZR_result r;
    fDevice->Pub_PrintZReport(fHandler, r);
    EXPECT_THAT(fDevice->fCalls,
                ElementsAre("IsReady", "PrintZReport S2", "GetLastDocumentInfo", "GetRemainingFiscalMemory"));
    EXPECT_FALSE(r.Error);
    // The number comes from the counters, not from the last document.
    EXPECT_EQ(r.ZReportNumber, "12");
    EXPECT_EQ(r.ZReportDateTime, At(2024, 3, 3, 21, 30));
    EXPECT_EQ(r.EJNumber, "0005");
    EXPECT_EQ(r.EJClosingNumber, "0012");
    EXPECT_EQ(r.DeviceSerialNumber, "99MEY000123");
    EXPECT_EQ(r.ServerSerialNumber, "");
    EXPECT_EQ(r.RemainingFiscalMemory, 1234);
    EXPECT_EQ(r.GrandTotalAmount, Currency::Parse("5000"));
    EXPECT_EQ(r.GrandTotalRefundsAmount, Currency::Parse("50"));
    EXPECT_EQ(r.GrandTotalVoidsAmount, Currency::Parse("25"));
    EXPECT_EQ(r.DayTotalAmount, Currency::Parse("250"));
    EXPECT_EQ(r.DayDiscountsAmount, Currency::Parse("3"));
    EXPECT_EQ(r.DayReturnsAmount, Currency::Parse("4"));
    EXPECT_EQ(r.DayRefundsAmount, Currency::Parse("10"));
    EXPECT_EQ(r.DayVoidsAmount, Currency::Parse("5"));
    EXPECT_EQ(r.DayReceiptsNumber, 42);
    EXPECT_EQ(r.DayRefundsNumber, 2);
    EXPECT_EQ(r.Text, "\r\nCHIUSURA");

    // Without a last-document date the counters' date stands.
    fDevice->fLastDateTime = 0;
    _int_PRINTZR_result undated;
    fDevice->Pub_PrintZReport(fHandler, undated);
    EXPECT_EQ(undated.ZReportDateTime, At(2024, 3, 3, 22));
}

// On the server path the X report number is "1", its date is the fixed clock, EJNumber is "0" and
// EJClosingNumber is the server's Z report number. The first header line has size 2, the rest size
// 1, and an empty line follows them. Each amount line fills 46 columns, for example 13 for "Totale
// Giorno", 27 blanks and 6 for "250,00". Labels are padded to 18 columns.
TEST_F(ReportOperationsTest, XReportThroughTheRTServer) {
    fDevice->fRTServerActive = true;
    fDevice->fRTServerReceiptInfo.fHeaders = {"NEGOZIO", "Via Roma 1"};
    _int_PRINTXR_result r;
    fDevice->Pub_PrintXReport(fHandler, r);
    EXPECT_FALSE(r.Error);
    EXPECT_EQ(r.XReportNumber, "1");
    EXPECT_EQ(r.XReportDateTime, At(2024, 3, 4, 8, 1, 2));
    EXPECT_EQ(r.EJNumber, "0");
    EXPECT_EQ(r.EJClosingNumber, "17");
    EXPECT_EQ(r.DeviceSerialNumber, "TILL0001");
    EXPECT_EQ(r.ServerSerialNumber, "SRV0042");
    EXPECT_THAT(fDevice->fHeaders, ElementsAre("2 lead NEGOZIO", "1 lead Via Roma 1", "1 lead "));
    // The server is asked first, and only then is the non-fiscal summary begun.
    EXPECT_THAT(fDevice->fCalls.front(), "XReport");
    EXPECT_THAT(fDevice->fCalls[1], "BeginNonFiscal DocumentLayout");
    EXPECT_EQ(fDevice->fCalls.back(), "EndNonFiscal");
    EXPECT_THAT(fDevice->fPrinted,
                ElementsAre("center bold|X-REPORT|", "left||", "left|Server:           SRV0042|",
                            "left|Cassa:            TILL0001|", "left||", "left|Documenti Emessi: 42|", "left||",
                            "right|EURO|", "left|Totale Giorno" + std::string(27, ' ') + "250,00|", "left||",
                            "left|Totale Vendite" + std::string(26, ' ') + "265,00|",
                            "left|Totale Resi" + std::string(30, ' ') + "10,00|",
                            "left|Totale Annulli" + std::string(28, ' ') + "5,00|", "left||",
                            "center|04-03-2024 08:01:02|", "left||"));
    // The counters' text is the printed lines, each after a line break.
    EXPECT_TRUE(fDevice->fCounters.Text.starts_with("\r\nX-REPORT\r\n\r\nServer:           SRV0042\r\n"));
    // The text is every printed value, each preceded by a line break.
    EXPECT_TRUE(fDevice->fCounters.Text.ends_with("\r\n04-03-2024 08:01:02\r\n"));
}

// On the server path the Z report number and date are the server's. Grand totals, discounts and
// the refund count are set to zero. DayReturnsAmount and RemainingFiscalMemory keep the values the
// caller put in.
TEST_F(ReportOperationsTest, ZReportThroughTheRTServer) {
    fDevice->fRTServerActive = true;
    _int_PRINTZR_result r;
    r.DayReturnsAmount = Currency::Parse("1");
    r.RemainingFiscalMemory = 3;
    fDevice->Pub_PrintZReport(fHandler, r);
    EXPECT_FALSE(r.Error);
    EXPECT_EQ(r.ZReportNumber, "17");
    EXPECT_EQ(r.ZReportDateTime, At(2024, 3, 3, 23, 5, 59));
    EXPECT_EQ(r.EJNumber, "0");
    EXPECT_EQ(r.EJClosingNumber, "17");
    EXPECT_EQ(r.DeviceSerialNumber, "TILL0001");
    EXPECT_EQ(r.ServerSerialNumber, "SRV0042");
    EXPECT_EQ(r.GrandTotalAmount, Currency());
    EXPECT_EQ(r.GrandTotalRefundsAmount, Currency());
    EXPECT_EQ(r.GrandTotalVoidsAmount, Currency());
    EXPECT_EQ(r.DayTotalAmount, Currency::Parse("250"));
    EXPECT_EQ(r.DayDiscountsAmount, Currency());
    EXPECT_EQ(r.DayRefundsAmount, Currency::Parse("10"));
    EXPECT_EQ(r.DayVoidsAmount, Currency::Parse("5"));
    EXPECT_EQ(r.DayReceiptsNumber, 42);
    EXPECT_EQ(r.DayRefundsNumber, 0);
    // Left as they were.
    EXPECT_EQ(r.DayReturnsAmount, Currency::Parse("1"));
    EXPECT_EQ(r.RemainingFiscalMemory, 3);
    // No receipt signed yet: one empty header line.
    EXPECT_THAT(fDevice->fHeaders, ElementsAre("1 lead "));
    ASSERT_GE(fDevice->fPrinted.size(), 5u);
    EXPECT_THAT(std::vector<std::string>(fDevice->fPrinted.begin(), fDevice->fPrinted.begin() + 5),
                ElementsAre("center bold|Z-REPORT|", "left||", "left|Data Chiusura:    03-03-2024 23:05|",
                            "left|Numero Chiusura:  17|", "left||"));
    // The Z summary has 19 printed lines in all. Its closing date is printed as day-month-year
    // hour:minute, without seconds.
    EXPECT_EQ(fDevice->fPrinted.size(), 19u);
    EXPECT_EQ(r.Text, fDevice->fCounters.Text);
    EXPECT_TRUE(r.Text.starts_with("\r\nZ-REPORT\r\n\r\nData Chiusura:    03-03-2024 23:05\r\n"));
}

// A server refusal yields an error with empty text. fCalls holds only the two server requests, so
// no summary was begun.
TEST_F(ReportOperationsTest, AnRTServerRefusalAnswersAnErrorWithoutTextAndPrintsNothing) {
    fDevice->fRTServerActive = true;
    fDevice->fServerAccepts = false;
    _int_PRINTXR_result x;
    fDevice->Pub_PrintXReport(fHandler, x);
    EXPECT_TRUE(x.Error);
    EXPECT_EQ(x.ErrorText, "");
    _int_PRINTZR_result z;
    fDevice->Pub_PrintZReport(fHandler, z);
    EXPECT_TRUE(z.Error);
    EXPECT_EQ(z.ErrorText, "");
    EXPECT_THAT(fDevice->fCalls, ElementsAre("XReport", "CloseTill"));
}

// With a processor the X report uses the counters' Z report number and date, EJNumber "0" and the
// device's own serial number. No printer primitive is called on this path.
TEST_F(ReportOperationsTest, ProcessorReportsAnswerItsCounters) {
    fDevice->fProcessor = std::make_unique<kFiscalProcessorCaller>("proc");
    _int_PRINTXR_result x;
    fDevice->Pub_PrintXReport(fHandler, x);
    EXPECT_FALSE(x.Error);
    EXPECT_EQ(x.XReportNumber, "12");
    EXPECT_EQ(x.XReportDateTime, At(2024, 3, 3, 22));
    EXPECT_EQ(x.EJNumber, "0");
    EXPECT_EQ(x.EJClosingNumber, "12");
    EXPECT_EQ(x.DeviceSerialNumber, "99MEY000123");

    _int_PRINTZR_result z;
    fDevice->Pub_PrintZReport(fHandler, z);
    EXPECT_FALSE(z.Error);
    EXPECT_EQ(z.ZReportNumber, "12");
    EXPECT_EQ(z.EJClosingNumber, "12");
    EXPECT_EQ(z.EJNumber, "0");
    EXPECT_EQ(z.DayReturnsAmount, Currency::Parse("4"));
    EXPECT_EQ(z.DayRefundsNumber, 2);
    EXPECT_EQ(z.GrandTotalVoidsAmount, Currency::Parse("25"));
    EXPECT_EQ(z.Text, "\r\nCHIUSURA");
    EXPECT_THAT(fDevice->fCalls, ElementsAre("ProcessXReport", "ProcessZReport"));

    // The processor's refusal message becomes ErrorText.
    fDevice->fProcessorAccepts = false;
    _int_PRINTZR_result refused;
    fDevice->Pub_PrintZReport(fHandler, refused);
    EXPECT_TRUE(refused.Error);
    EXPECT_EQ(refused.ErrorText, "processor says no");
}

// The plain recording device does not override ProcessorReport, so both reports fail with the
// processor's fErrorMessage, which is empty at first. No primitive is recorded.
TEST_F(ReportOperationsTest, AProcessorWithoutReportEntryPointsRefusesWithItsLastErrorText) {
    kRecordingDevice plain(fHandler);
    plain.fProcessor = std::make_unique<kFiscalProcessorCaller>("proc");
    _int_PRINTXR_result x;
    plain.Pub_PrintXReport(fHandler, x);
    EXPECT_TRUE(x.Error);
    EXPECT_EQ(x.ErrorText, "");
    plain.fProcessor->fErrorMessage = "earlier failure";
    _int_PRINTZR_result z;
    plain.Pub_PrintZReport(fHandler, z);
    EXPECT_TRUE(z.Error);
    EXPECT_EQ(z.ErrorText, "earlier failure");
    EXPECT_TRUE(plain.fCalls.empty());
}

// Index 8 of the summary is the day total line. "1234,50" takes 7 columns, so 13 + 26 + 7 = 46.
TEST_F(ReportOperationsTest, AmountLinesFitTheLineLength) {
    fDevice->fServerAnswer.fDailyAmount = Currency::Parse("1234.5");
    fDevice->fRTServerActive = true;
    _int_PRINTXR_result x;
    fDevice->Pub_PrintXReport(fHandler, x);
    // 46 characters in all: the label, 26 blanks and the amount.
    EXPECT_EQ(fDevice->fPrinted[8], "left|Totale Giorno" + std::string(26, ' ') + "1234,50|");
    // A line too narrow for label and amount keeps the whole amount.
    fDevice->fLineLength = 6;
    // Clearing fPrinted makes index 8 refer to the second run. With a width of 6, the label is
    // dropped and the amount printed whole.
    fDevice->fPrinted.clear();
    fDevice->Pub_PrintXReport(fHandler, x);
    EXPECT_EQ(fDevice->fPrinted[8], "left|1234,50|");
}

// The date file lives below the process's current directory.
class ZReportDateTest : public ReportOperationsTest {
protected:
    // The date file is written relative to the working directory, so that directory is moved to a
    // temporary folder and restored before the base teardown.
    void SetUp() override {
        ReportOperationsTest::SetUp();
        fPrevious = std::filesystem::current_path();
        std::filesystem::current_path(fWork.Path());
    }
    void TearDown() override {
        std::filesystem::current_path(fPrevious);
        ReportOperationsTest::TearDown();
    }
    std::filesystem::path File() const {
        // The file name is the device serial number followed by "_ZrepDate.stv".
        return fWork.Path() / "LogFiles" / "FiscalPrinter" / "99MEY000123_ZrepDate.stv";
    }

    testing::TempFolder fWork;
    std::filesystem::path fPrevious;
};

// A missing file loads as 0. Saving replaces longer earlier content completely and writes only the
// day as year-month-day plus CRLF, so loading gives back midnight of that day.
TEST_F(ZReportDateTest, SavesTheDateAndLoadsItBackAsADay) {
    EXPECT_EQ(fDevice->LoadZReportDate(), 0);
    std::filesystem::create_directories(File().parent_path());
    std::ofstream(File()) << "an older, longer content";
    EXPECT_TRUE(fDevice->SaveZReportDate(At(2024, 3, 3, 14, 15)));
    std::ifstream file(File(), std::ios::binary);
    std::stringstream content;
    content << file.rdbuf();
    EXPECT_EQ(content.str(), "2024-03-03\r\n");
    EXPECT_EQ(fDevice->LoadZReportDate(), At(2024, 3, 3));
}

// Saving does not create the folder. It throws an Error naming the file and leaves the folder
// absent.
TEST_F(ZReportDateTest, SavingIntoAMissingFolderRaises) {
    try {
        fDevice->SaveZReportDate(At(2024, 3, 3));
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_THAT(e.what(), HasSubstr("Cannot create file"));
        EXPECT_THAT(e.what(), HasSubstr("LogFiles/FiscalPrinter/99MEY000123_ZrepDate.stv"));
    }
    EXPECT_FALSE(std::filesystem::exists(File().parent_path()));
}

// A date in any other form throws, with the offending text shown in brackets and without its line
// break.
TEST_F(ZReportDateTest, ATextThatIsNotADateRaises) {
    std::filesystem::create_directories(File().parent_path());
    std::ofstream(File()) << "03/03/2024\r\n";
    try {
        fDevice->LoadZReportDate();
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "DateTime Format invalid: [03/03/2024]");
    }
}

}  // namespace
}  // namespace zn
