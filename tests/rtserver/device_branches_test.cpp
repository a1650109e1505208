// The RT server and processor branches of the device's public operations,
// on a recording device with the test plugins.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "types/error.h"
#include "device/device_fixture.h"
#include "device/fiscal_processor_caller.h"
#include "device/results.h"
#include "platform/clock.h"
#include "plugin_test_util.h"
#include "rtserver/rt_server_fp.h"

namespace zn {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::zn::testing::kRecordingDevice;
using ::zn::testing::PluginPath;
using ::zn::testing::ReadLines;
using ::zn::testing::ScopedEnv;

// Expected MessageText of a receipt that the server signed but the printer then failed to finish;
// it is compared exactly, so it must match the device's text character for character.
const char* const kSigned = "La transazione di vendita è stata registrata correttamente ma non è stato possibile "
                            "stamparla.";
// Expected ErrorText when the signer refuses a receipt or answers without a document number; in
// both cases the printer sees only IsReady.
const char* const kNotSigned = "Errore nella generazione del documento commerciale.";

// Each test builds one recording device from an XML parameter string. The test plugins append each
// call they receive to log files under the fixture's home, and the clock is frozen so that receipt
// date-times compare exactly.
class DeviceBranchesTest : public ::zn::testing::DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        // The plugins write one line per call into these files. The ScopedEnv objects are held as
        // members so that the variables last for the whole test and are undone with the fixture.
        fSignerLog = std::make_unique<ScopedEnv>("ZN_TEST_SIGNER_LOG", fHome.String() + "/signer.log");
        fProcessorLog = std::make_unique<ScopedEnv>("ZN_TEST_PROCESSOR_LOG", fHome.String() + "/processor.log");
        // ReceiptDateTime of a signed receipt must equal this instant.
        SetClockForTesting(EncodeDateTime({2024, 3, 5, 10, 30, 0, 0}));
    }
    void TearDown() override {
        // The frozen clock is released, and the device is destroyed here, ahead of the base class
        // teardown.
        SetClockForTesting(std::nullopt);
        fDevice.reset();
        DeviceTest::TearDown();
    }

    // Turns on RT server mode with the test signer. The port is a string so that a test can pass a
    // value that is not a number: "x1" reaches the signer as 0.
    static std::string RTServerParameters(const std::string& aPort = "9443") {
        return "<RTServer>true</RTServer><RTServerDriver>" + PluginPath("test_signer") +
               "</RTServerDriver><RTServerHost>rt.local</RTServerHost><RTServerPort>" + aPort +
               "</RTServerPort><RTServerUser>cassa</RTServerUser><RTServerPassword>pw</RTServerPassword>"
               "<RTServerTillSerial>TILL0003</RTServerTillSerial>";
    }
    // The plugin is chosen by file name; AReceiptOnlyProcessor passes a variant that handles only
    // receipts.
    static std::string ProcessorParameters(const std::string& aName = "test_processor.dll") {
        return "<Processor>" + PluginPath(aName) + "</Processor>";
    }

    void Create(const std::string& aParameters) {
        // Kept because Call builds every later request from these parameters.
        fParameters = aParameters;
        fDevice = MakeDevice(aParameters);
    }

    // A request of this device, read into a fresh handler as the export does.
    kReceiptPrinterHandler& Call(const std::string& aBody, znReceiptHandlerDocumentTypes aTypes) {
        // A fresh handler for each call keeps documents of an earlier request out. fHandler owns
        // it, so the returned reference stays valid after Call returns.
        fHandler = std::make_unique<kReceiptPrinterHandler>();
        const std::string request = Request(aBody, fParameters);
        fHandler->Deserialize(request, aTypes);
        // The device also holds the raw request text, which the processor may rewrite;
        // TheProcessorRewritesTheReceipt checks the rewritten text here.
        fDevice->fXmlString = request;
        // The custom error and the recorded printer calls are cleared, so that exact checks such
        // as fCalls == {"IsReady"} see only the operation that follows.
        fDevice->fIOHandler->ResetCustomError();
        fDevice->fCalls.clear();
        return *fHandler;
    }

    // Sends the fixed sale receipt. The signer's counters carry over between calls within one
    // test, so the second receipt gets number 2.
    _int_PRINTFR_result PrintReceipt() {
        _int_PRINTFR_result result;
        fDevice->Pub_PrintReceipt(Call(kReceipt, {dt_Receipt}), result);
        return result;
    }

    // Whole-sequence assertions on these lines rely on every plugin call of the test appearing in
    // order.
    std::vector<std::string> SignerCalls() const { return ReadLines(fHome.String() + "/signer.log"); }
    std::vector<std::string> ProcessorCalls() const { return ReadLines(fHome.String() + "/processor.log"); }
    // The device's log, complete once the device is gone.
    std::vector<std::string> LogOfClosedDevice() {
        // The file name is read before the reset because the device is gone afterwards. The log is
        // read only once the device is destroyed, so it is complete.
        const std::string name = fDevice->fIOHandler->GetLogFileName();
        fDevice.reset();
        return ::zn::testing::LogMessages(name);
    }

    // A single 12.20 line under tax code 2200, paid in cash. The signer reports 2.20 of VAT for
    // it, and two such receipts make the 24.40 day total.
    static constexpr const char* kReceipt =
        "<Receipt><Type>sale</Type><TotalAmount>12.20</TotalAmount><Lines><ProductSale><Description>Acqua</Description><Quantity>1</Quantity>"
        "<TaxCode>2200</TaxCode><Price>12.20</Price><Amount>12.20</Amount></ProductSale></Lines><Taxes/>"
        "<Payments><Payment><Type>cash</Type><Amount>12.20</Amount></Payment></Payments></Receipt>";

    std::unique_ptr<ScopedEnv> fSignerLog;
    std::unique_ptr<ScopedEnv> fProcessorLog;
    std::string fParameters;
    // Replaced by Create; reset by TearDown or LogOfClosedDevice.
    std::unique_ptr<kRecordingDevice> fDevice;
    std::unique_ptr<kReceiptPrinterHandler> fHandler;
};

TEST_F(DeviceBranchesTest, ASignedReceiptAnswersTheServersNumbers) {
    Create(RTServerParameters("x1"));
    ASSERT_NE(fDevice->fRTServer, nullptr);
    const _int_PRINTFR_result r = PrintReceipt();
    EXPECT_FALSE(r.Error) << r.ErrorText;
    EXPECT_EQ(r.ReceiptNumber, "1");
    EXPECT_EQ(r.EJNumber, "0");
    EXPECT_EQ(r.EJClosingNumber, "1");
    EXPECT_EQ(r.DeviceSerialNumber, "TILL0003");
    EXPECT_EQ(r.ServerSerialNumber, "96SRV000042");
    EXPECT_EQ(r.ReceiptDateTime, EncodeDateTime({2024, 3, 5, 10, 30, 0, 0}));
    EXPECT_EQ(r.MessageText, "");
    EXPECT_EQ(fDevice->fRTServerReceiptInfo.fVATTotal, Currency::Parse("2.20"));
    EXPECT_EQ(fDevice->fRTServerReceiptInfo.fHeaders.size(), 3u);
    // A signed receipt reaches the printer as a readiness check followed by the fiscal receipt
    // built from kReceipt.
    EXPECT_THAT(fDevice->fCalls, ElementsAre("IsReady", "BeginFiscalReceipt", "PrintRecItem  Acqua 1  12.2 12.2  2200",
                                             "PrintRecTotal", "EndFiscalReceipt"));
    // A port that is not a number is passed as 0; the till stays open.
    EXPECT_EQ(PrintReceipt().ReceiptNumber, "2");
    // The till is opened once and reused, so two receipts give one OPENTILL and two SIGNRECEIPT
    // calls.
    EXPECT_THAT(SignerCalls(), ElementsAre("OPENTILL rt.local 0 cassa pw TILL0003", "SIGNRECEIPT", "SIGNRECEIPT"));
    const auto log = LogOfClosedDevice();
    EXPECT_THAT(log, Contains("RTServer:OpenTill"));
    EXPECT_EQ(std::count(log.begin(), log.end(), "RTServer:SignReceipt"), 2);
}

TEST_F(DeviceBranchesTest, APrinterFailureAfterTheSigningIsNoError) {
    Create(RTServerParameters());
    // Only EndFiscalReceipt fails, and it fails after the signing has succeeded.
    fDevice->fFailing = {"EndFiscalReceipt"};
    const _int_PRINTFR_result r = PrintReceipt();
    // A signed receipt counts as done: Error stays false, while ErrorText carries the printer
    // failure and MessageText the signed-but-not-printed notice.
    EXPECT_FALSE(r.Error);
    EXPECT_EQ(r.ErrorText, "EndFiscalReceipt failed");
    EXPECT_EQ(r.MessageText, kSigned);
    EXPECT_EQ(r.ReceiptNumber, "1");
}

TEST_F(DeviceBranchesTest, ARefusedSigningIsAnErrorEvenAfterAnEarlierSignedReceipt) {
    Create(RTServerParameters());
    {
        // The refusal is scoped, so it ends at the closing brace and the next receipt is signed
        // normally.
        const ScopedEnv refuse("ZN_TEST_SIGNER_FAIL", "SIGNRECEIPT");
        const _int_PRINTFR_result r = PrintReceipt();
        EXPECT_TRUE(r.Error);
        EXPECT_EQ(r.ErrorText, kNotSigned);
        // The signing comes before any receipt command, so a refusal leaves the printer with
        // IsReady only.
        EXPECT_EQ(fDevice->fCalls, std::vector<std::string>{"IsReady"});
    }
    ASSERT_FALSE(PrintReceipt().Error);
    const ScopedEnv refuse("ZN_TEST_SIGNER_FAIL", "SIGNRECEIPT");
    const _int_PRINTFR_result r = PrintReceipt();
    EXPECT_TRUE(r.Error);
    EXPECT_EQ(r.ErrorText, kNotSigned);
    // A failed signing leaves the result's numbers empty rather than repeating those of the last
    // signed receipt.
    EXPECT_EQ(r.ReceiptNumber, "");
    EXPECT_EQ(r.DeviceSerialNumber, "");
    EXPECT_EQ(fDevice->fCalls, std::vector<std::string>{"IsReady"});
    // The kept signature data are those of the signed receipt.
    EXPECT_EQ(fDevice->fRTServerReceiptInfo.fRTnDoc, 1);
}

TEST_F(DeviceBranchesTest, TheResultCarriesTheServersNumbers) {
    Create(RTServerParameters());
    // With this answer, nDoc 17 becomes ReceiptNumber, zRep 5 becomes EJClosingNumber and TillId
    // T9 becomes DeviceSerialNumber. The answer has no server serial, so ServerSerialNumber stays
    // empty and EJNumber stays "0".
    const ScopedEnv answer("ZN_TEST_SIGNER_ANSWER_SIGNRECEIPT",
                           "<Info><nDoc>17</nDoc><zRep>5</zRep><TillId>T9</TillId></Info>");
    const _int_PRINTFR_result r = PrintReceipt();
    EXPECT_FALSE(r.Error);
    EXPECT_EQ(r.ReceiptNumber, "17");
    EXPECT_EQ(r.EJNumber, "0");
    EXPECT_EQ(r.EJClosingNumber, "5");
    EXPECT_EQ(r.DeviceSerialNumber, "T9");
    EXPECT_EQ(r.ServerSerialNumber, "");
    EXPECT_EQ(r.ReceiptDateTime, EncodeDateTime({2024, 3, 5, 10, 30, 0, 0}));
}

TEST_F(DeviceBranchesTest, AnAnswerWithoutDocumentNumberIsAnError) {
    Create(RTServerParameters());
    // The answer has a TillId but no nDoc.
    const ScopedEnv answer("ZN_TEST_SIGNER_ANSWER_SIGNRECEIPT", "<Info><TillId>T</TillId></Info>");
    const _int_PRINTFR_result r = PrintReceipt();
    EXPECT_TRUE(r.Error);
    EXPECT_EQ(r.ErrorText, kNotSigned);
}

TEST_F(DeviceBranchesTest, AMalformedSignatureAnswerEndsTheOperationAndTheDeviceStaysUsable) {
    Create(RTServerParameters());
    {
        // Unterminated XML makes Pub_PrintReceipt throw Error, and the result is already marked as
        // an error when it does.
        const ScopedEnv answer("ZN_TEST_SIGNER_ANSWER_SIGNRECEIPT", "<Info>");
        _int_PRINTFR_result r;
        EXPECT_THROW(fDevice->Pub_PrintReceipt(Call(kReceipt, {dt_Receipt}), r), Error);
        EXPECT_TRUE(r.Error);
    }
    // Once the normal answer is back, a receipt on the same device succeeds.
    EXPECT_FALSE(PrintReceipt().Error);
}

TEST_F(DeviceBranchesTest, OpenOpensTheTillAndTheProcessor) {
    Create(RTServerParameters() + ProcessorParameters());
    _int_OPEN_result r;
    fDevice->Pub_Open(Call("", {}), r);
    EXPECT_FALSE(r.Error);
    // A second Open does not open the till again, but the processor is opened on each call.
    fDevice->Pub_Open(Call("", {}), r);
    EXPECT_THAT(SignerCalls(), ElementsAre("OPENTILL rt.local 9443 cassa pw TILL0003"));
    EXPECT_THAT(ProcessorCalls(), ElementsAre("OPEN 1", "OPEN 1"));
    // 7 is the handle that the test processor hands out.
    EXPECT_EQ(fDevice->fProcessor->fProcessorHandle, 7);
    {
        // Their refusals do not change the answer.
        const ScopedEnv fail("ZN_TEST_PROCESSOR_FAIL", "OPEN");
        // The processor's refusal is kept in fErrorMessage, while Open still answers without
        // error.
        fDevice->Pub_Open(Call("", {}), r);
        EXPECT_FALSE(r.Error);
        EXPECT_EQ(fDevice->fProcessor->fErrorMessage, "OPEN failed in the test processor");
    }
    const auto log = LogOfClosedDevice();
    EXPECT_THAT(log, Contains("RTServer:OpenTill"));
    EXPECT_THAT(log, Contains("Processor:Open"));
}

TEST_F(DeviceBranchesTest, TheProcessorMaySupplyTheStatus) {
    Create(ProcessorParameters());
    _int_GETSTATUS_result r;
    // The processor's status answer supplies the firmware version and serial number, and the
    // device adopts that serial as its own.
    fDevice->Pub_GetStatus(Call("", {}), r);
    EXPECT_FALSE(r.Error);
    EXPECT_EQ(r.FirmwareVersion, "PROC 1.0");
    EXPECT_EQ(r.SerialNumber, "99PRC000001");
    EXPECT_FALSE(r.TrainingMode);
    EXPECT_EQ(fDevice->fSerialNumber, "99PRC000001");
    {
        // With a partial answer, the fields it lacks come back empty or 0.
        const ScopedEnv answer("ZN_TEST_PROCESSOR_ANSWER_PROCESSGETSTATUS", "<S><DayOpened>1</DayOpened></S>");
        fDevice->Pub_GetStatus(Call("", {}), r);
        EXPECT_EQ(r.FiscalMode, "");
        EXPECT_EQ(r.DateTime, 0);
        EXPECT_TRUE(r.DayOpened);
    }
    // When the processor refuses, the status falls back to the device's own serial and fiscal
    // mode, with no error.
    const ScopedEnv fail("ZN_TEST_PROCESSOR_FAIL", "PROCESSGETSTATUS");
    fDevice->Pub_GetStatus(Call("", {}), r);
    EXPECT_FALSE(r.Error);
    EXPECT_EQ(r.SerialNumber, "99MEY000123");
    EXPECT_EQ(r.FiscalMode, "RT");
}

TEST_F(DeviceBranchesTest, TheProcessorRewritesTheReceipt) {
    Create(ProcessorParameters());
    const _int_PRINTFR_result r = PrintReceipt();
    EXPECT_FALSE(r.Error) << r.ErrorText;
    // The processor prefixes "PROC " to the description, and both the printer call and the stored
    // request show the rewrite.
    EXPECT_THAT(fDevice->fCalls, Contains("PrintRecItem  PROC Acqua 1  12.2 12.2  2200"));
    EXPECT_THAT(fDevice->fXmlString, HasSubstr("PROC Acqua"));
    {
        const ScopedEnv fail("ZN_TEST_PROCESSOR_FAIL", "PROCESSRECEIPT");
        const _int_PRINTFR_result refused = PrintReceipt();
        EXPECT_TRUE(refused.Error);
        EXPECT_EQ(refused.ErrorText, "PROCESSRECEIPT failed in the test processor");
        // A refused rewrite stops the receipt before any fiscal command reaches the printer.
        EXPECT_EQ(fDevice->fCalls, std::vector<std::string>{"IsReady"});
    }
    // A malformed rewritten request throws instead of being printed.
    const ScopedEnv answer("ZN_TEST_PROCESSOR_ANSWER_PROCESSRECEIPT", "<Request><Receipt>");
    _int_PRINTFR_result broken;
    EXPECT_THROW(fDevice->Pub_PrintReceipt(Call(kReceipt, {dt_Receipt}), broken), Error);
}

TEST_F(DeviceBranchesTest, AReceiptOnlyProcessor) {
    // With this plugin, the status comes from the device and receipts are still rewritten, while X
    // and Z reports fail with no error text.
    Create(ProcessorParameters("test_processor_receipt_only.dll"));
    _int_GETSTATUS_result status;
    fDevice->Pub_GetStatus(Call("", {}), status);
    EXPECT_EQ(status.SerialNumber, "99MEY000123");
    _int_OPEN_result open;
    fDevice->Pub_Open(Call("", {}), open);
    EXPECT_FALSE(open.Error);
    EXPECT_THAT(PrintReceipt().ErrorText, "");
    EXPECT_THAT(fDevice->fCalls, Contains("PrintRecItem  PROC Acqua 1  12.2 12.2  2200"));
    _int_PRINTXR_result x;
    fDevice->Pub_PrintXReport(Call("", {dt_XReport}), x);
    EXPECT_TRUE(x.Error);
    EXPECT_EQ(x.ErrorText, "");
    _int_PRINTZR_result z;
    fDevice->Pub_PrintZReport(Call("", {dt_ZReport}), z);
    EXPECT_TRUE(z.Error);
    // Call cleared fCalls, so the empty vector shows that the failed Z report sent nothing to the
    // printer.
    EXPECT_EQ(fDevice->fCalls, std::vector<std::string>{});
}

TEST_F(DeviceBranchesTest, ProcessorReportsArePrinted) {
    Create(ProcessorParameters());
    // A single receipt, so the processor's Z report counts 1 receipt and 12.20.
    PrintReceipt();
    _int_PRINTZR_result z;
    fDevice->Pub_PrintZReport(Call("", {dt_ZReport}), z);
    EXPECT_FALSE(z.Error) << z.ErrorText;
    EXPECT_EQ(z.ZReportNumber, "1");
    EXPECT_EQ(z.DayReceiptsNumber, 1);
    EXPECT_EQ(z.DayTotalAmount, Currency::Parse("12.20"));
    EXPECT_EQ(z.Text, "CHIUSURA 1\nScontrini: 1\nTotale: 12.20");
    // The Z report text is printed as a non-fiscal document, one PrintNormal per line.
    EXPECT_THAT(fDevice->fCalls,
                ElementsAre("BeginNonFiscal DocumentLayout", "PrintNormal (no receipt) CHIUSURA 1",
                            "PrintNormal (no receipt) Scontrini: 1", "PrintNormal (no receipt) Totale: 12.20",
                            "EndNonFiscal"));
    // The processor's refusal of the X report becomes the result's error, carrying the processor's
    // message.
    const ScopedEnv fail("ZN_TEST_PROCESSOR_FAIL", "PROCESSXREPORT");
    _int_PRINTXR_result x;
    fDevice->Pub_PrintXReport(Call("", {dt_XReport}), x);
    EXPECT_TRUE(x.Error);
    EXPECT_EQ(x.ErrorText, "PROCESSXREPORT failed in the test processor");
}

TEST_F(DeviceBranchesTest, ReportsThroughTheServer) {
    Create(RTServerParameters());
    PrintReceipt();
    // Two receipts, so the server's Z report counts 2 and totals 24.40.
    PrintReceipt();
    _int_PRINTXR_result x;
    fDevice->Pub_PrintXReport(Call("", {dt_XReport}), x);
    EXPECT_FALSE(x.Error) << x.ErrorText;
    EXPECT_EQ(x.XReportNumber, "1");
    EXPECT_EQ(x.DeviceSerialNumber, "TILL0003");
    _int_PRINTZR_result z;
    fDevice->Pub_PrintZReport(Call("", {dt_ZReport}), z);
    EXPECT_FALSE(z.Error) << z.ErrorText;
    EXPECT_EQ(z.ZReportNumber, "1");
    EXPECT_EQ(z.DayReceiptsNumber, 2);
    EXPECT_EQ(z.DayTotalAmount, Currency::Parse("24.40"));
    EXPECT_EQ(z.ServerSerialNumber, "96SRV000042");
    // The server's report text uses CRLF line breaks.
    EXPECT_THAT(z.Text, HasSubstr("\r\nDocumenti Emessi: 2\r\n"));
    // The X report and the closing each leave the till to be opened again.
    EXPECT_THAT(SignerCalls(), ElementsAre("OPENTILL rt.local 9443 cassa pw TILL0003", "SIGNRECEIPT", "SIGNRECEIPT",
                                           "XREPORT", "OPENTILL rt.local 9443 cassa pw TILL0003", "CLOSETILL"));
    // After the closing, numbering restarts at 1, and the seventh signer call opens the till
    // again.
    EXPECT_EQ(PrintReceipt().ReceiptNumber, "1");
    EXPECT_EQ(SignerCalls()[6], "OPENTILL rt.local 9443 cassa pw TILL0003");
    {
        // A refused CLOSETILL makes the Z report an error with no error text.
        const ScopedEnv refuse("ZN_TEST_SIGNER_FAIL", "CLOSETILL");
        fDevice->Pub_PrintZReport(Call("", {dt_ZReport}), z);
        EXPECT_TRUE(z.Error);
        EXPECT_EQ(z.ErrorText, "");
    }
    const auto log = LogOfClosedDevice();
    EXPECT_THAT(log, Contains("RTServer:XReport"));
    EXPECT_THAT(log, Contains("RTServer:CloseTill"));
}

TEST_F(DeviceBranchesTest, AServerWithoutXReport) {
    // A signer plugin without XREPORT, configured with no host, port or credentials.
    Create("<RTServer>true</RTServer><RTServerDriver>" + PluginPath("test_signer_no_xreport") + "</RTServerDriver>");
    _int_PRINTXR_result x;
    try {
        fDevice->Pub_PrintXReport(Call("", {dt_XReport}), x);
        FAIL() << "no error";
    } catch (const Error& e) {
        // The missing function is reported only through the exception text, which names that
        // function.
        EXPECT_STREQ(e.what(), "XREPORT function not found in ZNRS_EPSRT90_20.dll");
    }
    EXPECT_TRUE(x.Error);
    _int_PRINTZR_result z;
    fDevice->Pub_PrintZReport(Call("", {dt_ZReport}), z);
    // The Z report still works without XREPORT.
    EXPECT_FALSE(z.Error);
}

}  // namespace
}  // namespace zn
