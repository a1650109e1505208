// The RT server and the receipt processor through the shared library, the
// printer emulator and the test plugins.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "fpmate/fpmate_fixture.h"
#include "platform/clock.h"
#include "plugin_test_util.h"

namespace zn::fpmate_test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;
using ::zn::testing::PluginPath;
using ::zn::testing::ReadLines;
using ::zn::testing::ScopedEnv;

// Runs in its own current directory: the signing library's default name and
// the Z report date file are found there.
class RTServerEndToEnd : public FpmateEndToEnd {
protected:
    void SetUp() override {
        FpmateEndToEnd::SetUp();
        fPrevious = std::filesystem::current_path();
        std::filesystem::create_directories(fHome.Path() / "LogFiles" / "FiscalPrinter");
        std::filesystem::current_path(fHome.Path());
        fSignerLog = std::make_unique<ScopedEnv>("ZN_TEST_SIGNER_LOG", fHome.String() + "/signer.log");
        fProcessorLog = std::make_unique<ScopedEnv>("ZN_TEST_PROCESSOR_LOG", fHome.String() + "/processor.log");
    }
    void TearDown() override {
        FpmateEndToEnd::TearDown();
        std::filesystem::current_path(fPrevious);
    }

    static std::string Server(const std::string& aDriver = PluginPath("test_signer")) {
        return "<RTServer>true</RTServer><RTServerDriver>" + aDriver +
               "</RTServerDriver><RTServerHost>rt.local</RTServerHost><RTServerPort>9443</RTServerPort>"
               "<RTServerUser>cassa</RTServerUser><RTServerPassword>pw</RTServerPassword>"
               "<RTServerTillSerial>TILL0003</RTServerTillSerial>";
    }
    static std::string Processor(const std::string& aName = "test_processor.dll") {
        return "<Processor>" + PluginPath(aName) + "</Processor>";
    }

    std::vector<std::string> SignerCalls() const { return ReadLines(fHome.String() + "/signer.log"); }
    std::vector<std::string> ProcessorCalls() const { return ReadLines(fHome.String() + "/processor.log"); }

    std::filesystem::path fPrevious;
    std::unique_ptr<ScopedEnv> fSignerLog;
    std::unique_ptr<ScopedEnv> fProcessorLog;
};

TEST_F(RTServerEndToEnd, OpenOpensTheTillAndClosesAStalePrinterDay) {
    const int handle = Open("", Server());
    EXPECT_THAT(SignerCalls(), ElementsAre("OPENTILL rt.local 9443 cassa pw TILL0003"));
    // No closing date known yet: the printer's day is closed and the date kept.
    EXPECT_EQ(fProxy->Posted("printZReport").size(), 1u);
    const std::string dateFile = "LogFiles/FiscalPrinter/" + fSim->SerialNumber() + "_ZrepDate.stv";
    EXPECT_TRUE(std::filesystem::exists(dateFile));
    const Answer status = Call("GETSTATUS", handle, "", Server());
    EXPECT_EQ(Field(status.output, "SerialNumber"), fSim->SerialNumber());

    // A second device of the same printer finds the date and a clock in time.
    fProxy->Clear();
    Open("", Server());
    EXPECT_THAT(fProxy->Posted("printZReport"), IsEmpty());
    // A drifted printer clock is closed and set again.
    fSim->SetClock(fSim->Clock() - 10.0 / (24 * 60));
    Open("", Server());
    EXPECT_EQ(fProxy->Posted("printZReport").size(), 1u);
    EXPECT_EQ(fProxy->Posted("command=\"4001\"").size(), 1u);
    EXPECT_NEAR(fSim->Clock(), Now(), 2.0 / (24 * 60));
}

TEST_F(RTServerEndToEnd, ReportsThroughTheServerArePrintedOnThePaper) {
    const int handle = Open("", Server());
    const size_t before = fSim->PaperDocumentCount();
    const Answer x = Call("PRINTXR", handle, "", Server());
    ASSERT_EQ(x.result, 0) << x.error;
    EXPECT_EQ(Field(x.output, "XReportNumber"), "1");
    EXPECT_EQ(Field(x.output, "DeviceSerialNumber"), "TILL0003");
    EXPECT_EQ(Field(x.output, "ServerSerialNumber"), "96SRV000042");

    const Answer z = Call("PRINTZR", handle, "", Server());
    ASSERT_EQ(z.result, 0) << z.error;
    EXPECT_EQ(Field(z.output, "ZReportNumber"), "1");
    EXPECT_EQ(Field(z.output, "EJNumber"), "0");
    EXPECT_EQ(Field(z.output, "DayReceiptsNumber"), "0");
    EXPECT_THAT(z.output, HasSubstr("<Line>Z-REPORT</Line>"));
    EXPECT_THAT(z.output, HasSubstr("<Line>Server:           96SRV000042</Line>"));
    EXPECT_THAT(z.output, HasSubstr("<Line>Cassa:            TILL0003</Line>"));
    EXPECT_EQ(fSim->PaperDocumentCount(), before + 2);
    const std::string paper = fSim->PaperText();
    EXPECT_THAT(paper, HasSubstr("X-REPORT"));
    EXPECT_THAT(paper, HasSubstr("Z-REPORT"));
    EXPECT_THAT(paper, HasSubstr("Documenti Emessi: 0"));
    EXPECT_THAT(paper, HasSubstr("Totale Giorno"));
    EXPECT_THAT(SignerCalls(), ElementsAre("OPENTILL rt.local 9443 cassa pw TILL0003", "XREPORT",
                                           "OPENTILL rt.local 9443 cassa pw TILL0003", "CLOSETILL"));
}

TEST_F(RTServerEndToEnd, PluginsThatCannotServeRefuseTheOpen) {
    std::filesystem::copy_file(PluginPath("test_processor.so"), fHome.Path() / "ZNRS_EPSRT90_20.so");
    std::ofstream(fHome.String() + "/notalib.so") << std::string(100, '#');
    const struct {
        std::string parameters;
        std::string error;
    } cases[] = {
        {Server("/nowhere/signer"), "Unable to load library /nowhere/signer.dll. Error code: [/nowhere/signer.dll: "
                                    "cannot open shared object file: No such file or directory]"},
        {Server(fHome.String() + "/notalib"), "Unable to load library " + fHome.String() + "/notalib.so. Error code: ["},
        // The default library, here one without the signing entry points.
        {"<RTServer>true</RTServer>", "OPENTILL function not found in ZNRS_EPSRT90_20.dll"},
        {"<Processor>notalib.dll</Processor>", "Unable to load library " + fHome.String() + "/notalib.so. Error code: ["},
    };
    for (const auto& c : cases) {
        const Answer open = Call("OPEN", Request(0, "", c.parameters));
        EXPECT_EQ(open.result, -1) << c.parameters;
        EXPECT_THAT(open.error, StartsWith(c.error));
    }
    // The library stays usable.
    const int handle = Open("", Server());
    EXPECT_EQ(Call("GETSTATUS", handle, "", Server()).result, 0);
}

TEST_F(RTServerEndToEnd, BrokenTillReportsAnswerTheirMessageAndTheDeviceStaysUsable) {
    const int handle = Open("", Server());
    {
        const ScopedEnv answer("ZN_TEST_SIGNER_ANSWER_CLOSETILL", "<R><zRepDateTime>ieri</zRepDateTime></R>");
        const Answer z = Call("PRINTZR", handle, "", Server());
        EXPECT_EQ(z.result, -1);
        EXPECT_EQ(z.error, "DateTime Format invalid: [ieri]");
    }
    {
        const ScopedEnv answer("ZN_TEST_SIGNER_ANSWER_XREPORT", "");
        const Answer x = Call("PRINTXR", handle, "", Server());
        EXPECT_EQ(x.result, -1);
        EXPECT_THAT(x.error, StartsWith("XML parse error"));
    }
    {
        const ScopedEnv refuse("ZN_TEST_SIGNER_FAIL", "CLOSETILL");
        const Answer z = Call("PRINTZR", handle, "", Server());
        EXPECT_EQ(z.result, -1);
        EXPECT_EQ(z.error, "");
    }
    const Answer z = Call("PRINTZR", handle, "", Server());
    EXPECT_EQ(z.result, 0) << z.error;
}

TEST_F(RTServerEndToEnd, ProcessorStatusAndReports) {
    const int handle = Open("", Processor());
    EXPECT_THAT(ProcessorCalls(), ElementsAre("OPEN 1", "PROCESSGETSTATUS"));
    const Answer status = Call("GETSTATUS", handle, "", Processor());
    EXPECT_EQ(Field(status.output, "SerialNumber"), "99PRC000001");
    EXPECT_EQ(Field(status.output, "FirmwareVersion"), "PROC 1.0");

    const Answer z = Call("PRINTZR", handle, "", Processor());
    ASSERT_EQ(z.result, 0) << z.error;
    EXPECT_EQ(Field(z.output, "ZReportNumber"), "1");
    EXPECT_EQ(Field(z.output, "GrandTotalAmount"), "1000");
    EXPECT_THAT(fSim->PaperText(), HasSubstr("CHIUSURA 1"));
    // The printer closed no day of its own.
    EXPECT_THAT(fProxy->Posted("printZReport"), IsEmpty());

    const ScopedEnv fail("ZN_TEST_PROCESSOR_FAIL", "PROCESSXREPORT");
    const Answer x = Call("PRINTXR", handle, "", Processor());
    EXPECT_EQ(x.result, -1);
    EXPECT_EQ(x.error, "PROCESSXREPORT failed in the test processor");
}

TEST_F(RTServerEndToEnd, AProcessorWithOnlyTheReceiptEntryPoint) {
    const int handle = Open("", Processor("test_processor_receipt_only.dll"));
    const Answer status = Call("GETSTATUS", handle, "", Processor("test_processor_receipt_only.dll"));
    EXPECT_EQ(Field(status.output, "SerialNumber"), fSim->SerialNumber());
    const Answer x = Call("PRINTXR", handle, "", Processor("test_processor_receipt_only.dll"));
    EXPECT_EQ(x.result, -1);
    EXPECT_EQ(x.error, "");
    EXPECT_THAT(ProcessorCalls(), IsEmpty());
}

}  // namespace
}  // namespace zn::fpmate_test
