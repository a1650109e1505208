// The external receipt processor caller against the test processor.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "types/error.h"
#include "device/device_fixture.h"
#include "device/fiscal_processor_caller.h"
#include "plugin_test_util.h"

namespace zn {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using ::zn::testing::kRecordingDevice;
using ::zn::testing::ErrorOf;
using ::zn::testing::PluginPath;
using ::zn::testing::ScopedEnv;

class ProcessorCallerTest : public ::zn::testing::DeviceTest {
protected:
    // Init is where the library is loaded, so the tests for load errors call it themselves.
    std::unique_ptr<kFiscalProcessorCaller> Loaded(const std::string& aName = "test_processor.dll") {
        auto caller = std::make_unique<kFiscalProcessorCaller>(PluginPath(aName));
        caller->Init();
        return caller;
    }

    // The test processor prefixes "PROC " to the ProductSale and Text descriptions alike. Two of
    // these 3.50 receipts make the 7.00 day total checked below.
    static constexpr const char* kSale =
        "<Request><Receipt><Type>sale</Type><TotalAmount>3.50</TotalAmount><Lines>"
        "<ProductSale><Description>Acqua</Description></ProductSale><Text><Description>nota</Description></Text>"
        "<SubTotal/></Lines><Taxes/><Payments/></Receipt></Request>";
};

TEST_F(ProcessorCallerTest, InactiveWithoutAName) {
    // With an empty name the caller is inactive, and Init loads nothing, leaving the handle null.
    kFiscalProcessorCaller caller("");
    EXPECT_FALSE(caller.fActive);
    caller.Init();
    EXPECT_EQ(caller.fDLLHandle, nullptr);
}

TEST_F(ProcessorCallerTest, LibrariesThatCannotBeLoaded) {
    std::ofstream(fHome.String() + "/notes.txt") << "not a library";
    const std::string notes = fHome.String() + "/notes.txt";
    // ErrorOf returns the message of the error raised inside the lambda. Here it comes from Init,
    // after construction has succeeded.
    EXPECT_EQ(ErrorOf([] { kFiscalProcessorCaller("/nowhere/proc.dll").Init(); }),
              "Unable to load library /nowhere/proc.dll. Error code: [/nowhere/proc.dll: cannot open shared object "
              "file: No such file or directory]");
    // The text file exists but is not a library; the loader's reason after the path varies, hence
    // StartsWith.
    EXPECT_THAT(ErrorOf([&] { kFiscalProcessorCaller(notes).Init(); }),
                StartsWith("Unable to load library " + notes + ". Error code: [" + notes + ": "));
}

TEST_F(ProcessorCallerTest, ReceiptOnlyLibrary) {
    const auto caller = Loaded("test_processor_receipt_only.dll");
    EXPECT_EQ(caller->fOpenProcessor, nullptr);
    EXPECT_EQ(caller->fProcessXReport, nullptr);
    EXPECT_EQ(caller->fProcessGetStatus, nullptr);
    // OpenProcessor reports success even though the library has no open entry point.
    EXPECT_TRUE(caller->OpenProcessor(kSale));
    znFiscalCounters counters;
    EXPECT_FALSE(caller->ProcessXReport(kSale, counters));
    EXPECT_FALSE(caller->ProcessZReport(kSale, counters));
    bool day = true;
    TDateTime clock = 5;
    bool training = true;
    std::string firmware = "f", serial = "s", mode = "RT";
    EXPECT_FALSE(caller->ProcessGetStatus(kSale, day, clock, training, firmware, serial, mode));
    // The failed status call leaves every output as it was, e.g. day stays true and mode stays
    // "RT".
    EXPECT_TRUE(day);
    EXPECT_EQ(mode, "RT");
    std::string out;
    ASSERT_TRUE(caller->ProcessReceipt(kSale, out));
    EXPECT_THAT(out, HasSubstr("<Description>PROC Acqua</Description>"));
    EXPECT_THAT(out, HasSubstr("<Description>PROC nota</Description>"));
}

TEST_F(ProcessorCallerTest, EntryPointsAndTheirAnswers) {
    const ScopedEnv log("ZN_TEST_PROCESSOR_LOG", fHome.String() + "/processor.log");
    const auto caller = Loaded();
    ASSERT_TRUE(caller->OpenProcessor("<Request/>"));
    // 7 is the handle the test processor's open returns.
    EXPECT_EQ(caller->fProcessorHandle, 7);
    std::string out;
    ASSERT_TRUE(caller->ProcessReceipt(kSale, out));
    ASSERT_TRUE(caller->ProcessReceipt(kSale, out));

    znFiscalCounters counters;
    ASSERT_TRUE(caller->ProcessXReport("", counters));
    // After two 3.50 receipts: 2 receipts, a day total of 7, and a grand total of 1000 + 7 = 1007.
    // The report number is still 1, as no closing has been made.
    EXPECT_EQ(counters.DayReceiptsNumber, 2);
    EXPECT_EQ(counters.DayTotalAmount, Currency::Parse("7"));
    EXPECT_EQ(counters.GrandTotalAmount, Currency::Parse("1007"));
    EXPECT_EQ(counters.ZReportNumber, 1);
    EXPECT_EQ(counters.Text, "LETTURA 1\nScontrini: 2\nTotale: 7.00");
    ASSERT_TRUE(caller->ProcessZReport("", counters));
    EXPECT_EQ(counters.Text, "CHIUSURA 1\nScontrini: 2\nTotale: 7.00");
    // The first closing has reset the day, so the second one is number 2 with no receipts.
    ASSERT_TRUE(caller->ProcessZReport("", counters));
    EXPECT_EQ(counters.ZReportNumber, 2);
    EXPECT_EQ(counters.DayReceiptsNumber, 0);

    bool day = false;
    TDateTime clock = 0;
    bool training = true;
    std::string firmware, serial, mode;
    ASSERT_TRUE(caller->ProcessGetStatus("", day, clock, training, firmware, serial, mode));
    EXPECT_TRUE(day);
    // The processor returns its own clock, which is non-zero, in place of the 0 passed in.
    EXPECT_GT(clock, 0);
    EXPECT_FALSE(training);
    EXPECT_EQ(firmware, "PROC 1.0");
    EXPECT_EQ(serial, "99PRC000001");
    EXPECT_EQ(mode, "RT");
    EXPECT_THAT(::zn::testing::ReadLines(fHome.String() + "/processor.log"),
                ElementsAre("OPEN 1", "PROCESSRECEIPT", "PROCESSRECEIPT", "PROCESSXREPORT", "PROCESSZREPORT",
                            "PROCESSZREPORT", "PROCESSGETSTATUS"));
}

TEST_F(ProcessorCallerTest, FailuresKeepTheirErrorText) {
    const auto caller = Loaded();
    // A comma-separated list makes each named entry point fail.
    const ScopedEnv fail("ZN_TEST_PROCESSOR_FAIL", "OPEN,PROCESSRECEIPT,PROCESSXREPORT,PROCESSGETSTATUS");
    EXPECT_FALSE(caller->OpenProcessor(""));
    EXPECT_EQ(caller->fErrorMessage, "OPEN failed in the test processor");
    std::string out = "before";
    EXPECT_FALSE(caller->ProcessReceipt(kSale, out));
    EXPECT_EQ(caller->fErrorMessage, "PROCESSRECEIPT failed in the test processor");
    // Whatever came back replaces the text, here nothing.
    EXPECT_EQ(out, "");
    znFiscalCounters counters;
    counters.ZReportNumber = 5;
    EXPECT_FALSE(caller->ProcessXReport("", counters));
    EXPECT_EQ(caller->fErrorMessage, "PROCESSXREPORT failed in the test processor");
    // A failed report leaves the counters unchanged, so the 5 set above remains.
    EXPECT_EQ(counters.ZReportNumber, 5);
    bool day = true;
    TDateTime clock = 1;
    bool training = false;
    std::string firmware = "F", serial = "S", mode = "RT";
    EXPECT_FALSE(caller->ProcessGetStatus("", day, clock, training, firmware, serial, mode));
    EXPECT_EQ(caller->fErrorMessage, "PROCESSGETSTATUS failed in the test processor");
    // A failed status call leaves the outputs unchanged as well.
    EXPECT_EQ(serial, "S");
    // A success leaves the last error text alone.
    ASSERT_TRUE(caller->ProcessZReport("", counters));
    // The successful Z report did not clear the text from the earlier failure.
    EXPECT_EQ(caller->fErrorMessage, "PROCESSGETSTATUS failed in the test processor");
}

TEST_F(ProcessorCallerTest, BrokenAnswers) {
    const auto caller = Loaded();
    const struct {
        const char* entry;
        const char* answer;
        const char* error;
    } cases[] = {
        {"PROCESSZREPORT", "", "XML parse error at line 1, column 1 (offset 0): No document element found"},
        {"PROCESSZREPORT", "<R><Text>a</R>", "XML parse error"},
        {"PROCESSZREPORT", "<R><ReportNumber>12b</ReportNumber></R>",
         "Error in processing node ReportNumber as integer.\r\n'12b' is not a valid integer value"},
        {"PROCESSXREPORT", "<R><DayTotalAmount>1,50</DayTotalAmount></R>",
         "Error in processing node DayTotalAmount as currency.\r\n"},
        {"PROCESSXREPORT", "<R><ReportDateTime>ieri</ReportDateTime></R>",
         "Error in processing node ReportDateTime as datetime.\r\nDateTime Format invalid: [ieri]"},
        {"PROCESSGETSTATUS", "<S><DayOpened>forse</DayOpened></S>", "Error in processing node DayOpened as boolean."},
    };
    for (const auto& c : cases) {
        // The answer override is named after the entry point it replaces and ends with each
        // iteration.
        const ScopedEnv answer(std::string("ZN_TEST_PROCESSOR_ANSWER_") + c.entry, c.answer);
        znFiscalCounters counters;
        // Every case starts from fresh outputs, so one broken answer cannot affect the next.
        bool day = false, training = false;
        TDateTime clock = 0;
        std::string firmware, serial, mode;
        const std::string error = ErrorOf([&] {
            if (std::string(c.entry) == "PROCESSZREPORT") caller->ProcessZReport("", counters);
            if (std::string(c.entry) == "PROCESSXREPORT") caller->ProcessXReport("", counters);
            if (std::string(c.entry) == "PROCESSGETSTATUS")
                caller->ProcessGetStatus("", day, clock, training, firmware, serial, mode);
        });
        // StartsWith is used because some messages go on past the checked prefix, e.g. with the
        // parser's details.
        EXPECT_THAT(error, StartsWith(c.error)) << c.answer;
    }
    // Absent status values replace the printer's with false, 0 and empty text.
    const ScopedEnv answer("ZN_TEST_PROCESSOR_ANSWER_PROCESSGETSTATUS", "<S><SerialNumber>X1</SerialNumber></S>");
    bool day = true, training = true;
    TDateTime clock = 9;
    std::string firmware = "F", serial = "S", mode = "RT";
    // The answer holds only SerialNumber, yet the call succeeds.
    ASSERT_TRUE(caller->ProcessGetStatus("", day, clock, training, firmware, serial, mode));
    EXPECT_FALSE(day);
    EXPECT_EQ(clock, 0);
    EXPECT_FALSE(training);
    EXPECT_EQ(firmware, "");
    EXPECT_EQ(serial, "X1");
    EXPECT_EQ(mode, "");
}

// Records the look of each printed line.
class kLineDevice : public kRecordingDevice {
public:
    using kRecordingDevice::kRecordingDevice;
    // fAlignment indexes kAlign (0 none to 3 left). Effects exactly equal to bold print " bold",
    // none print nothing, and any other value prints " ?". " owned" marks a line with either kind
    // of owner. The call is then forwarded, so fCalls is recorded too.
    bool PrintNormal(kReceipt* aReceipt, kReceiptMessageTextLine& aLine) override {
        static const char* kAlign[] = {"none", "right", "center", "left"};
        fLines.push_back(std::string(kAlign[aLine.fAlignment]) + " " + std::to_string(aLine.fSize) +
                         (aLine.fEffects == EffectBit(le_bold) ? " bold" : aLine.fEffects == 0 ? "" : " ?") + " " +
                         aLine.fValue + (aLine.fOwner == nullptr && aLine.fNFOwner == nullptr ? "" : " owned"));
        return kRecordingDevice::PrintNormal(aReceipt, aLine);
    }
    std::vector<std::string> fLines;
};

TEST_F(ProcessorCallerTest, PrintReportLines) {
    kReceiptPrinterHandler handler;
    handler.Deserialize(Request(""), {});
    kLineDevice device(handler);
    // No library is named, which shows that PrintReport needs no processor plugin.
    kFiscalProcessorCaller caller("");
    // "\r\n", a lone "\r" and "\n" each end a line, and the final newline adds no empty line, so
    // three lines are printed. The first line is centered, size 2 and bold; the others are
    // left-aligned at size 1, with the comma kept as it was written.
    EXPECT_TRUE(caller.PrintReport("CHIUSURA 12\r\nScontrini: 3\rTotale: 7,00\n", device));
    EXPECT_THAT(device.fCalls, ElementsAre("BeginNonFiscal DocumentLayout", "PrintNormal (no receipt) CHIUSURA 12",
                                           "PrintNormal (no receipt) Scontrini: 3",
                                           "PrintNormal (no receipt) Totale: 7,00", "EndNonFiscal"));
    EXPECT_THAT(device.fLines,
                ElementsAre("center 2 bold CHIUSURA 12", "left 1 Scontrini: 3", "left 1 Totale: 7,00"));
}

}  // namespace
}  // namespace zn
