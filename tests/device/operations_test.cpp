/*
 * Calls the device's public operations directly on a kRecordingDevice, which records each
 * primitive asked of it and can be made to fail chosen ones. Each case deserializes its documents
 * into a new handler and builds a new device on it with Prepare. Run turns a member pointer into a
 * callable that creates the matching result type, and OutcomeOf reduces that result to its error
 * flag, error text and log file name. The shared tests loop over Cases(); the tests after them
 * check what single operations copy into their results. CloseLog destroys the device before
 * reading its log, so it must follow the run that is being checked.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "types/error.h"
#include "device/fiscal_printer_device.h"
#include "device/receipt_printer_handler.h"
#include "device_fixture.h"
#include "documents/request_documents.h"
#include "device/results.h"

namespace zn {
namespace {

using ::zn::testing::DeviceTest;
using ::zn::testing::kRecordingDevice;
using ::zn::testing::LogMessages;

// The three result members every operation fills; OutcomeOf sets all three, so the default values
// never reach a test.
struct Outcome {
    bool error = true;
    std::string errorText;
    std::string logFileName;
};

template <class TResult>
Outcome OutcomeOf(const TResult& aResult) {
    // Any result type with public Error, ErrorText and LogFileName members fits this template.
    return {aResult.Error, aResult.ErrorText, aResult.LogFileName};
}

using Operation = std::function<Outcome(kRecordingDevice&, kReceiptPrinterHandler&)>;

// TResult is deduced from the operation's second parameter, and each call of the returned callable
// starts from a default-built result.
template <class TResult>
Operation Run(void (kFiscalPrinterDevice::*aOperation)(kReceiptPrinterHandler&, TResult&)) {
    // The device and handler are passed on each call, so one Operation serves every device Prepare
    // builds.
    return [aOperation](kRecordingDevice& aDevice, kReceiptPrinterHandler& aHandler) {
        TResult result;
        (aDevice.*aOperation)(aHandler, result);
        return OutcomeOf(result);
    };
}

struct OperationCase {
    const char* title;
    std::string documents;
    // Document types the handler deserializes from the request; an empty set means the operation
    // reads none.
    znReceiptHandlerDocumentTypes types;
    Operation run;
    // Primitives asked for when all succeed.
    std::vector<std::string> calls;
    // A primitive to fail, and the calls up to and after its failure.
    std::string failing;
    // These show where a failure stops. PrintNFReceipt stops at the failing barcode, and
    // WriteDisplay stops at ClearDisplay. A failing GetEATable or SetEATable still leads to
    // GetDeptTable or SetDeptTable.
    std::vector<std::string> callsWhenFailing;
};

// Four lines in order: text, barcode, image, text. Each is recorded as one primitive between
// BeginNonFiscal and EndNonFiscal.
const std::string kNFReceipt =
    "<NFReceipt><Layout>L1</Layout><Lines>"
    "<Text><Value>uno</Value><Alignment>left</Alignment></Text>"
    "<Barcode><Value>123</Value><Type>ean13</Type></Barcode>"
    "<Image><Value>logo.bmp</Value><Alignment>center</Alignment><Source>filesystem</Source></Image>"
    "<Text><Value>due</Value><Alignment>left</Alignment></Text>"
    "</Lines></NFReceipt>";
// Shared by reprint and lottery status; its number is what both primitives record.
const std::string kReference =
    "<ReceiptReference><ReceiptType>sale</ReceiptType><ReceiptNumber>0012-0034</ReceiptNumber></ReceiptReference>";

// Open, Close and Set record no primitive and name no failing one, so the failure test skips them.
// In EJReport, StartNumber 3 and EndNumber 9 are recorded as "3-9".
std::vector<OperationCase> Cases() {
    return {
        {"Open", "", {}, Run(&kFiscalPrinterDevice::Pub_Open), {}, "", {}},
        {"Close", "", {}, Run(&kFiscalPrinterDevice::Pub_Close), {}, "", {}},
        {"GetStatus", "", {}, Run(&kFiscalPrinterDevice::Pub_GetStatus), {"GetStatus"}, "GetStatus", {"GetStatus"}},
        {"GetDrawerStatus", "<Drawer><Number>2</Number></Drawer>", {dt_Drawer},
         Run(&kFiscalPrinterDevice::Pub_GetDrawerStatus), {"GetDrawerStatus 2"}, "GetDrawerStatus",
         {"GetDrawerStatus 2"}},
        {"OpenDrawer", "<Drawer><Number>1</Number></Drawer>", {dt_Drawer}, Run(&kFiscalPrinterDevice::Pub_OpenDrawer),
         {"OpenDrawer 1"}, "OpenDrawer", {"OpenDrawer 1"}},
        {"WriteDisplay",
         "<Display><Clear>true</Clear><Lines><Text><Value>CIAO</Value><Alignment>left</Alignment></Text></Lines>"
         "</Display>",
         {dt_Display}, Run(&kFiscalPrinterDevice::Pub_WriteDisplay), {"ClearDisplay", "WriteDisplay CIAO"},
         "ClearDisplay", {"ClearDisplay"}},
        {"GetVATTable", "", {}, Run(&kFiscalPrinterDevice::Pub_GetVatTable), {"GetVatTable"}, "GetVatTable",
         {"GetVatTable"}},
        {"SetVATTable",
         "<VATTable><VAT><Code>A</Code><Rate>22</Rate></VAT><VAT><Code>B</Code><Rate>10</Rate></VAT></VATTable>",
         {dt_VatTable}, Run(&kFiscalPrinterDevice::Pub_SetVatTable), {"SetVatTable 2"}, "SetVatTable",
         {"SetVatTable 2"}},
        {"GetDeptTable", "", {}, Run(&kFiscalPrinterDevice::Pub_GetDeptTable), {"GetEATable", "GetDeptTable"},
         "GetEATable", {"GetEATable", "GetDeptTable"}},
        {"SetDeptTable",
         "<DeptTable><Department><Code>1</Code><EACode>01</EACode></Department>"
         "<Department><Code>2</Code><EACode>02</EACode></Department>"
         "<Department><Code>3</Code><EACode>01</EACode></Department></DeptTable>",
         {dt_DeptTable}, Run(&kFiscalPrinterDevice::Pub_SetDeptTable), {"SetEATable 2", "SetDeptTable 3"},
         "SetEATable", {"SetEATable 2", "SetDeptTable 3"}},
        {"PrintNFReceipt", kNFReceipt, {dt_NFReceipt}, Run(&kFiscalPrinterDevice::Pub_PrintNFReceipt),
         {"IsReady", "BeginNonFiscal L1", "PrintNormal uno", "PrintBarcode 123", "PrintImage logo.bmp",
          "PrintNormal due", "EndNonFiscal", "GetDateTime"},
         "PrintBarcode", {"IsReady", "BeginNonFiscal L1", "PrintNormal uno", "PrintBarcode 123"}},
        {"ReprintReceipt", kReference, {dt_ReceiptReference}, Run(&kFiscalPrinterDevice::Pub_RePrintReceipt),
         {"IsReady", "ReprintReceipt 0012-0034"}, "ReprintReceipt", {"IsReady", "ReprintReceipt 0012-0034"}},
        {"GetLotteryRcptStatus", kReference, {dt_ReceiptReference},
         Run(&kFiscalPrinterDevice::Pub_GetLotteryReceiptStatus), {"IsReady", "GetLotteryReceiptStatus 0012-0034"},
         "GetLotteryReceiptStatus", {"IsReady", "GetLotteryReceiptStatus 0012-0034"}},
        {"EJReport",
         "<EJReport><ReportType>FiscalReceipt</ReportType><ReportDestination>memory</ReportDestination>"
         "<StartDate>2024-01-01T00:00:00</StartDate><EndDate>2024-01-31T00:00:00</EndDate>"
         "<StartNumber>3</StartNumber><EndNumber>9</EndNumber></EJReport>",
         {dt_EJReport}, Run(&kFiscalPrinterDevice::Pub_EJReport), {"EJReportFiscalReceipts 3-9"},
         "EJReportFiscalReceipts", {"EJReportFiscalReceipts 3-9"}},
        {"GetEJFiles",
         "<EJRequest><RequestType>xml</RequestType><OutputDir>/tmp/rt</OutputDir></EJRequest>",
         {dt_EJFilesRequest}, Run(&kFiscalPrinterDevice::Pub_GetEJFiles), {"GetEJFiles /tmp/rt"}, "GetEJFiles",
         {"GetEJFiles /tmp/rt"}},
        {"Pay", "<Payment><Amount>12.5</Amount></Payment>", {dt_Pay}, Run(&kFiscalPrinterDevice::Pub_Pay),
         {"AuthorizePayment 12.5"}, "AuthorizePayment", {"AuthorizePayment 12.5"}},
        {"Set", "", {}, Run(&kFiscalPrinterDevice::Pub_Set), {}, "", {}},
    };
}

// Each case gets a new handler, a new device and a new log, so recorded calls and log lines from
// one case never reach the next.
class OperationFrameTest : public DeviceTest {
protected:
    // The handler of one call and a device built from it.
    // Each device of a test starts a log file of its own.
    void Prepare(const OperationCase& aCase) {
        // The device goes first because it was built on *fHandler, which is replaced below; the
        // old log file is then deleted.
        fDevice.reset();
        if (!fLogFileName.empty()) {
            std::filesystem::remove(fLogFileName);
        }
        fHandler = std::make_unique<kReceiptPrinterHandler>();
        fHandler->Deserialize(Request(aCase.documents), aCase.types);
        fDevice = std::make_unique<kRecordingDevice>(*fHandler);
        // Four characters per line, so "CIAO" is written unpadded.
        fDevice->fDisplayLineLength = 4;
        // Kept because CloseLog needs the name after the device is destroyed.
        fLogFileName = fDevice->fIOHandler->GetLogFileName();
    }
    // Log messages once the device is gone.
    std::vector<std::string> CloseLog() {
        // The handler stays alive; only the device is released before its log is read.
        fDevice.reset();
        return LogMessages(fLogFileName);
    }

    std::unique_ptr<kReceiptPrinterHandler> fHandler;
    std::unique_ptr<kRecordingDevice> fDevice;
    std::string fLogFileName;
};

TEST_F(OperationFrameTest, SuccessWritesTheTitleAndClearsTheError) {
    for (const auto& c : Cases()) {
        SCOPED_TRACE(c.title);
        Prepare(c);
        const Outcome outcome = c.run(*fDevice, *fHandler);
        EXPECT_FALSE(outcome.error);
        EXPECT_EQ(outcome.errorText, "");
        EXPECT_EQ(outcome.logFileName, fLogFileName);
        EXPECT_EQ(fDevice->fCalls, c.calls);
        const auto messages = CloseLog();
        // The title line is always the second message: 60 dashes, a space and the case title.
        ASSERT_GE(messages.size(), 3u);
        EXPECT_EQ(messages[1], std::string(60, '-') + " " + c.title);
    }
}

TEST_F(OperationFrameTest, AFailingPrimitiveStopsAndIsReported) {
    for (const auto& c : Cases()) {
        // Cases with no failing primitive have nothing to fail.
        if (c.failing.empty()) {
            continue;
        }
        SCOPED_TRACE(c.title);
        Prepare(c);
        fDevice->fFailing = {c.failing};
        const Outcome outcome = c.run(*fDevice, *fHandler);
        EXPECT_TRUE(outcome.error);
        EXPECT_EQ(outcome.errorText, c.failing + " failed");
        EXPECT_EQ(outcome.logFileName, fLogFileName);
        // Calls stop wherever callsWhenFailing says, so primitives after a failure are checked as
        // well.
        EXPECT_EQ(fDevice->fCalls, c.callsWhenFailing);
    }
}

TEST_F(OperationFrameTest, TheOutcomeIsTheChannelsErrorState) {
    for (const auto& c : Cases()) {
        SCOPED_TRACE(c.title);
        Prepare(c);
        // The error is on the channel before the operation starts. Even Open, Close and Set, which
        // record no primitive, must answer it.
        fDevice->fIOHandler->SetCustomError(500, "already failed");
        const Outcome outcome = c.run(*fDevice, *fHandler);
        EXPECT_TRUE(outcome.error);
        EXPECT_EQ(outcome.errorText, "already failed");
        // Once reset, the same device and handler succeed, so the operation itself added no error.
        fDevice->fIOHandler->ResetCustomError();
        EXPECT_FALSE(c.run(*fDevice, *fHandler).error);
    }
}

TEST_F(OperationFrameTest, OpenConnectsTheChannelAndCloseDisconnectsIt) {
    // An empty case: no documents, so only the channel's own open and close run.
    Prepare({"", "", {}, {}, {}, "", {}});
    _int_OPEN_result open;
    fDevice->Pub_Open(*fHandler, open);
    EXPECT_TRUE(fDevice->fIOHandler->Connected());
    _int_CLOSE_result close;
    fDevice->Pub_Close(*fHandler, close);
    EXPECT_FALSE(fDevice->fIOHandler->Connected());
    const auto messages = CloseLog();
    EXPECT_EQ(messages[1], std::string(60, '-') + " Open");
    // After the title, the Open section writes a row of 61 asterisks and then the channel's class
    // name.
    EXPECT_EQ(messages[2], std::string(61, '*'));
    EXPECT_EQ(messages[3], "kIOHandler_Test");
}

TEST_F(OperationFrameTest, GetStatusRefreshesSerialNumberAndModeOnlyOnSuccess) {
    Prepare({"", "", {}, {}, {}, "", {}});
    _int_GETSTATUS_result status;
    fDevice->Pub_GetStatus(*fHandler, status);
    EXPECT_TRUE(status.DayOpened);
    EXPECT_TRUE(status.TrainingMode);
    // These values come from the recording device's status on success.
    EXPECT_EQ(status.FirmwareVersion, "7.01");
    EXPECT_EQ(fDevice->fSerialNumber, "99MEY000123");
    EXPECT_EQ(fDevice->fFiscalMode, "RT");

    // A known value is planted to show whether a failed status read writes to the device.
    fDevice->fSerialNumber = "old";
    fDevice->fFailing = {"GetStatus"};
    _int_GETSTATUS_result failed;
    fDevice->Pub_GetStatus(*fHandler, failed);
    EXPECT_TRUE(failed.Error);
    // The result still carries the serial number read, but the device keeps "old", so the device's
    // fields change only when the read succeeds.
    EXPECT_EQ(failed.SerialNumber, "99MEY000123");
    EXPECT_EQ(fDevice->fSerialNumber, "old");
}

TEST_F(OperationFrameTest, TablesAreAnsweredFromTheDevice) {
    Prepare({"", "", {}, {}, {}, "", {}});
    auto& vat = fDevice->fVatTable->Add(std::make_unique<kVat>());
    vat.fIndex = 1;
    vat.fCode = "A";
    vat.fDescription = "IVA 22";
    vat.fRate = Currency::FromUnits(22);
    _int_GETVATTABLE_result vats;
    // A stale entry is placed first; size 1 afterwards shows the table is replaced, not appended
    // to.
    vats.VATTable.push_back({});
    fDevice->Pub_GetVatTable(*fHandler, vats);
    ASSERT_EQ(vats.VATTable.size(), 1u);
    EXPECT_EQ(vats.VATTable[0].Index, 1);
    EXPECT_EQ(vats.VATTable[0].Code, "A");
    EXPECT_EQ(vats.VATTable[0].Description, "IVA 22");
    EXPECT_EQ(vats.VATTable[0].Rate, Currency::FromUnits(22));

    auto& activity = fDevice->fEATable->Add(std::make_unique<kEconomicActivity>());
    activity.fIndex = 1;
    activity.fCode = "01";
    activity.fDescription = "Bar";
    // Department 1 uses this activity, so its EAVATMode is "1".
    activity.fVentilazione = true;
    const struct {
        const char* code;
        znDepartmentSalesType type;
        const char* eaCode;
    } departments[] = {{"1", st_Service, "01"}, {"2", st_Product, ""}, {"3", st_Product, "09"}};
    for (const auto& d : departments) {
        auto& department = fDevice->fDeptTable->Add(std::make_unique<kDepartment>());
        department.fIndex = std::stoi(d.code);
        department.fCode = d.code;
        department.fVATCode = "A";
        department.fSalesType = d.type;
        department.fEACode = d.eaCode;
    }
    _int_GETDEPTTABLE_result depts;
    fDevice->Pub_GetDeptTable(*fHandler, depts);
    ASSERT_EQ(depts.DeptTable.size(), 3u);
    EXPECT_EQ(depts.DeptTable[0].SalesType, "Service");
    EXPECT_EQ(depts.DeptTable[0].VatCode, "A");
    EXPECT_EQ(depts.DeptTable[0].EACode, "01");
    EXPECT_EQ(depts.DeptTable[0].EADescription, "Bar");
    EXPECT_EQ(depts.DeptTable[0].EAVATMode, "1");
    EXPECT_EQ(depts.DeptTable[1].SalesType, "Product");
    EXPECT_EQ(depts.DeptTable[1].EACode, "");
    EXPECT_EQ(depts.DeptTable[1].EAVATMode, "");
    // An activity code the printer does not know answers no description or mode.
    EXPECT_EQ(depts.DeptTable[2].EACode, "09");
    EXPECT_EQ(depts.DeptTable[2].EADescription, "");
    EXPECT_EQ(depts.DeptTable[2].EAVATMode, "");

    // depts still holds three entries from the successful call; the failed call empties the table.
    fDevice->fFailing = {"GetDeptTable"};
    fDevice->Pub_GetDeptTable(*fHandler, depts);
    EXPECT_TRUE(depts.Error);
    EXPECT_TRUE(depts.DeptTable.empty());
}

TEST_F(OperationFrameTest, SetAndSetDateTimeReadTheirParameters) {
    const struct {
        const char* parameters;
        std::vector<std::string> calls;
    } cases[] = {
        {"", {}},
        {"<TrainingMode>TRUE</TrainingMode>", {"SetTrainingMode on"}},
        {"<trainingmode>0</trainingmode>", {"SetTrainingMode off"}},
    };
    for (const auto& c : cases) {
        fHandler = std::make_unique<kReceiptPrinterHandler>();
        // Parameter names and values match regardless of case: "TRUE" turns training on, "0" turns
        // it off, and no parameter records nothing.
        fHandler->Deserialize(Request("", c.parameters), {});
        fDevice = std::make_unique<kRecordingDevice>(*fHandler);
        _int_SET_result result;
        fDevice->Pub_Set(*fHandler, result);
        EXPECT_FALSE(result.Error) << c.parameters;
        EXPECT_EQ(fDevice->fCalls, c.calls) << c.parameters;
    }
    fHandler = std::make_unique<kReceiptPrinterHandler>();
    fHandler->Deserialize(Request("", "<TrainingMode>yes</TrainingMode>"), {});
    fDevice = std::make_unique<kRecordingDevice>(*fHandler);
    _int_SET_result refused;
    // "yes" is refused with an Error thrown before any primitive is recorded.
    EXPECT_THROW(fDevice->Pub_Set(*fHandler, refused), Error);
    EXPECT_TRUE(fDevice->fCalls.empty());

    const struct {
        const char* parameters;
        std::vector<std::string> calls;
    } dates[] = {
        {"<DateTime>2024-03-01T10:20:30</DateTime>", {"SetDateTime 2024-03-01T10:20:30", "GetDateTime"}},
        {"<DateTime>2024-03-01T10:20:30.500</DateTime>", {"SetDateTime 2024-03-01T10:20:30", "GetDateTime"}},
        {"<DateTime>1899-12-30T00:00:00</DateTime>", {"GetDateTime"}},
    };
    for (const auto& c : dates) {
        fHandler = std::make_unique<kReceiptPrinterHandler>();
        fHandler->Deserialize(Request("", c.parameters), {});
        fDevice = std::make_unique<kRecordingDevice>(*fHandler);
        _int_SETDATETIME_result result;
        fDevice->Pub_SetDateTime(*fHandler, result);
        EXPECT_FALSE(result.Error) << c.parameters;
        EXPECT_EQ(result.DateTime, fDevice->fClock);
        EXPECT_EQ(fDevice->fCalls, c.calls) << c.parameters;
    }
    // No DateTime, a day that does not exist, and a date without a time all throw an Error with
    // the same message prefix.
    for (const char* bad : {"", "<DateTime>2024-02-30T10:00:00</DateTime>", "<DateTime>2024-02-03</DateTime>"}) {
        fHandler = std::make_unique<kReceiptPrinterHandler>();
        fHandler->Deserialize(Request("", bad), {});
        fDevice = std::make_unique<kRecordingDevice>(*fHandler);
        _int_SETDATETIME_result result;
        try {
            fDevice->Pub_SetDateTime(*fHandler, result);
            // Reached only if no exception was thrown.
            ADD_FAILURE() << bad;
        } catch (const Error& e) {
            EXPECT_EQ(std::string(e.what()).rfind("DateTime Format invalid: [", 0), 0u) << e.what();
        }
    }
}

TEST_F(OperationFrameTest, SetDateTimeAnswersTheClockAlsoAfterAFailure) {
    Prepare({"", "", {}, {}, {}, "", {}});
    // The same handler is deserialized again, so it now carries the DateTime parameter; the device
    // from Prepare is kept.
    fHandler->Deserialize(Request("", "<DateTime>2024-03-01T10:20:30</DateTime>"), {});
    fDevice->fFailing = {"SetDateTime"};
    _int_SETDATETIME_result result;
    fDevice->Pub_SetDateTime(*fHandler, result);
    EXPECT_TRUE(result.Error);
    EXPECT_EQ(result.ErrorText, "SetDateTime failed");
    // The answered time is the device's clock even though the setting failed.
    EXPECT_EQ(result.DateTime, fDevice->fClock);

    // A clock read that fails after a successful setting is not a success.
    fDevice->fIOHandler->ResetCustomError();
    // The reset above removes the error left on the channel by the first call; otherwise that
    // error alone would decide the outcome.
    fDevice->fFailing = {"GetDateTime"};
    _int_SETDATETIME_result readFailed;
    fDevice->Pub_SetDateTime(*fHandler, readFailed);
    EXPECT_TRUE(readFailed.Error);
    EXPECT_EQ(readFailed.ErrorText, "GetDateTime failed");
}

TEST_F(OperationFrameTest, WriteDisplayWithoutClearingAndPrintNFReceiptWhenNotReady) {
    Prepare({"", "<Display><Lines><Text><Value>A</Value><Alignment>right</Alignment></Text></Lines></Display>",
             {dt_Display}, {}, {}, "", {}});
    // Three characters per line with right alignment pad "A" to "  A", so the record shows three
    // spaces after WriteDisplay. With no Clear element, ClearDisplay is not called.
    fDevice->fDisplayLineLength = 3;
    _int_DISPLAY_result display;
    fDevice->Pub_WriteDisplay(*fHandler, display);
    EXPECT_FALSE(display.Error);
    EXPECT_EQ(fDevice->fCalls, (std::vector<std::string>{"WriteDisplay   A"}));

    Prepare({"", kNFReceipt, {dt_NFReceipt}, {}, {}, "", {}});
    // A printer that is not ready is reset before printing. When the reset fails, nothing is
    // printed and no receipt time is answered.
    fDevice->fReady = false;
    fDevice->fFailing = {"ResetPrinter"};
    _int_PRINTNFR_result nf;
    fDevice->Pub_PrintNFReceipt(*fHandler, nf);
    EXPECT_TRUE(nf.Error);
    EXPECT_EQ(nf.NFReceiptDateTime, 0);
    EXPECT_EQ(fDevice->fCalls, (std::vector<std::string>{"IsReady", "ResetPrinter"}));
}

TEST_F(OperationFrameTest, EJReportCallsThePrimitiveOfItsTypeAndKeepsTheText) {
    const struct {
        const char* type;
        const char* primitive;
    } cases[] = {{"zreport", "EJReportZReports"},
                 {"fiscalreceipt", "EJReportFiscalReceipts"},
                 {"nonfiscalreceipt", "EJReportNonFiscalReceipts"},
                 {"creditnote", "EJReportCreditNotes"},
                 {"invoice", "EJReportInvoices"}};
    for (const auto& c : cases) {
        Prepare({"", std::string("<EJReport><ReportType>") + c.type +
                         "</ReportType><ReportDestination>printer</ReportDestination>"
                         "<StartDate>2024-01-01T00:00:00</StartDate><EndDate>2024-01-02T00:00:00</EndDate>"
                         "</EJReport>",
                 {dt_EJReport}, {}, {}, "", {}});
        // Each type's own primitive is made to fail, so the check also shows which primitive that
        // type calls.
        fDevice->fFailing = {c.primitive};
        _int_EJREPORT_result result;
        fDevice->Pub_EJReport(*fHandler, result);
        ASSERT_EQ(fDevice->fCalls.size(), 1u);
        // A prefix check, because the recorded call may carry the report's range after the name.
        EXPECT_EQ(fDevice->fCalls[0].rfind(c.primitive, 0), 0u) << c.type;
        EXPECT_TRUE(result.Error);
        // The journal text is kept in the result even though the primitive failed.
        EXPECT_EQ(result.Text, "journal text");
    }
}

TEST_F(OperationFrameTest, PayAnswersOnlyTheTerminalsTexts) {
    Prepare({"", "<Payment><Amount>5</Amount></Payment>", {dt_Pay}, {}, {}, "", {}});
    _int_PAY_result pay;
    // Preset values show that the operation overwrites these fields rather than leaving them.
    pay.DeviceId = "x";
    pay.PaymentNetwork = znPaymentNetwork::Visa;
    fDevice->Pub_Pay(*fHandler, pay);
    EXPECT_FALSE(pay.Error);
    EXPECT_EQ(pay.RawResponse, "raw");
    EXPECT_EQ(pay.ReceiptText, "CARTA\r\nOK\r\n");
    // On success, the device id is cleared and the transaction type and network are set to fixed
    // values. Only the raw response and receipt text come from the terminal.
    EXPECT_EQ(pay.DeviceId, "");
    EXPECT_EQ(pay.TransactionType, ptt_Manual);
    EXPECT_EQ(pay.PaymentNetwork, znPaymentNetwork::Other);

    Prepare({"", "<Payment><Amount>5</Amount></Payment>", {dt_Pay}, {}, {}, "", {}});
    fDevice->fFailing = {"AuthorizePayment"};
    _int_PAY_result failed;
    fDevice->Pub_Pay(*fHandler, failed);
    EXPECT_TRUE(failed.Error);
    EXPECT_EQ(failed.ErrorText, "AuthorizePayment failed");
    // On failure both texts stay empty, while type and network get the same fixed values as on
    // success.
    EXPECT_EQ(failed.ReceiptText, "");
    EXPECT_EQ(failed.RawResponse, "");
    EXPECT_EQ(failed.TransactionType, ptt_Manual);
    EXPECT_EQ(failed.PaymentNetwork, znPaymentNetwork::Other);
}

TEST_F(OperationFrameTest, LotteryStatusIsCopiedOnSuccess) {
    Prepare({"", kReference, {dt_ReceiptReference}, {}, {}, "", {}});
    _int_GETLOTTERYRCPTSTATUS_result result;
    fDevice->Pub_GetLotteryReceiptStatus(*fHandler, result);
    EXPECT_TRUE(result.CorrectlySent);
    EXPECT_EQ(result.StatusCode, "2");
    EXPECT_EQ(result.StatusDescription, "inviato");
    // The reference id carries the receipt number sent in kReference.
    EXPECT_EQ(result.ReferenceId, "ref-0012-0034");

    _int_GETEJFILES_result files;
    fDevice->Pub_GetEJFiles(*fHandler, files);
    EXPECT_EQ(files.FilesCount, 4);
    // The file count is stored on the device as well as in the result.
    EXPECT_EQ(fDevice->fEJFilesCount, 4);
}

}  // namespace
}  // namespace zn
