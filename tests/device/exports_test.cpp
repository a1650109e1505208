// The device's public operations reached through the exports of the core
// linked into this program: each export hands its operation the document it
// names, and its answer follows the channel's error state.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <string>
#include <vector>

#include "device_fixture.h"
#include "driver/device_registry.h"
#include "driver/driver_registry.h"
#include "exports/host.h"
#include "recording_device.h"

namespace zn {
namespace {

using ::zn::testing::Allocator;
using ::zn::testing::Answer;
using ::zn::testing::DeviceTest;
using ::zn::testing::ExportFunction;
using ::zn::testing::kRecordingDevice;

// String allocator handed to every export call: allocate, free and length functions as linked into
// this program.
const Allocator kLinked{&SysAllocStringLen, &SysFreeString, &SysStringLen};
// Driver class name registered in SetUp and written into each request's Driver element; the OPOS
// test also expects it at the start of the log file name.
constexpr const char* kRecorder = "ZN_TEST_RECORDER";

// Every document, each in a form its reader rejects: an export that reads a
// document it does not name fails.
const std::map<std::string, std::string> kBrokenDocuments = {
    {"Receipt", "<Receipt/>"},
    {"NFReceipt", "<NFReceipt><Lines><Text/></Lines></NFReceipt>"},
    {"Display", "<Display><Lines><Text/></Lines></Display>"},
    {"Drawer", "<Drawer><Number>x</Number></Drawer>"},
    {"EJReport", "<EJReport/>"},
    {"VATTable", "<VATTable><VAT><Rate>x</Rate></VAT></VATTable>"},
    {"DeptTable", "<DeptTable><Department><Code><x/></Code></Department></DeptTable>"},
    {"Payment", "<Payment><PrintLocation>x</PrintLocation></Payment>"},
    {"ReceiptReference", "<ReceiptReference/>"},
    {"EJRequest", "<EJRequest/>"},
    {"XReport", "<XReport><StoreCode><x/></StoreCode></XReport>"},
    {"ZReport", "<ZReport><StoreCode><x/></StoreCode></ZReport>"},
};

// One export under test: its function, the request it gets, the primitives it should record and
// the primitive made to fail. An empty element means the export reads no document, so the
// missing-document test skips it.
struct ExportCase {
    const char* name;
    ExportFunction function;
    // The export's own document element and its text.
    const char* element;
    std::string document;
    // Text placed inside the request's Parameters element, for example the TrainingMode of SET.
    std::string parameters;
    // Primitives recorded on the device, in order, when every primitive succeeds.
    std::vector<std::string> calls;
    // Primitive made to fail in the error-state test; the expected error text is this name
    // followed by " failed".
    std::string failing;
};

// Built anew on each call. The counts follow the documents: SETVATTABLE sends three VAT entries
// and expects "SetVatTable 3". SETDEPTTABLE sends three departments whose activity codes 01, 02,
// 01 hold two distinct values, so it expects "SetEATable 2" before "SetDeptTable 3".
std::vector<ExportCase> Cases() {
    return {
        {"PRINTNFR", &PRINTNFR, "NFReceipt",
         "<NFReceipt><Layout>L1</Layout><Lines><Text><Value>uno</Value><Alignment>left</Alignment></Text>"
         "<Barcode><Value>123</Value><Type>code39</Type></Barcode></Lines></NFReceipt>",
         "",
         {"IsReady", "BeginNonFiscal L1", "PrintNormal uno", "PrintBarcode 123", "EndNonFiscal", "GetDateTime"},
         "BeginNonFiscal"},
        {"DISPLAY", &DISPLAY, "Display",
         "<Display><Clear>1</Clear><Lines><Text><Value>CIAO</Value><Alignment>left</Alignment></Text></Lines>"
         "</Display>",
         "", {"ClearDisplay", "WriteDisplay CIAO"}, "WriteDisplay"},
        {"OPENDR", &OPENDR, "Drawer", "<Drawer><Number>3</Number></Drawer>", "", {"OpenDrawer 3"}, "OpenDrawer"},
        {"GETDRSTATUS", &GETDRSTATUS, "Drawer", "<Drawer><Number>4</Number></Drawer>", "", {"GetDrawerStatus 4"},
         "GetDrawerStatus"},
        {"GETSTATUS", &GETSTATUS, "", "", "", {"GetStatus"}, "GetStatus"},
        {"SET", &SET, "", "", "<TrainingMode>true</TrainingMode>", {"SetTrainingMode on"}, "SetTrainingMode"},
        {"SETDATETIME", &SETDATETIME, "", "", "<DateTime>2024-05-06T07:08:09</DateTime>",
         {"SetDateTime 2024-05-06T07:08:09", "GetDateTime"}, "SetDateTime"},
        {"EJREPORT", &EJREPORT, "EJReport",
         "<EJReport><ReportType>creditnote</ReportType><ReportDestination>memory</ReportDestination>"
         "<StartDate>2024-01-01T00:00:00</StartDate><EndDate>2024-01-02T00:00:00</EndDate></EJReport>",
         "", {"EJReportCreditNotes"}, "EJReportCreditNotes"},
        {"GETVATTABLE", &GETVATTABLE, "", "", "", {"GetVatTable"}, "GetVatTable"},
        {"SETVATTABLE", &SETVATTABLE, "VATTable",
         "<VATTable><VAT><Code>A</Code><Rate>22</Rate></VAT><VAT><Code>B</Code><Rate>4</Rate></VAT>"
         "<VAT><Code>C</Code><Rate>10</Rate></VAT></VATTable>",
         "", {"SetVatTable 3"}, "SetVatTable"},
        {"GETDEPTTABLE", &GETDEPTTABLE, "", "", "", {"GetEATable", "GetDeptTable"}, "GetDeptTable"},
        {"SETDEPTTABLE", &SETDEPTTABLE, "DeptTable",
         "<DeptTable><Department><Code>1</Code><EACode>01</EACode></Department>"
         "<Department><Code>2</Code><EACode>02</EACode></Department>"
         "<Department><Code>3</Code><EACode>01</EACode></Department></DeptTable>",
         "", {"SetEATable 2", "SetDeptTable 3"}, "SetDeptTable"},
        {"PAY", &PAY, "Payment", "<Payment><Amount>12.5</Amount></Payment>", "", {"AuthorizePayment 12.5"},
         "AuthorizePayment"},
        {"REPRINTFR", &REPRINTFR, "ReceiptReference",
         "<ReceiptReference><ReceiptType>refund</ReceiptType><ReceiptNumber>0005-0006</ReceiptNumber>"
         "</ReceiptReference>",
         "", {"IsReady", "ReprintReceipt 0005-0006"}, "ReprintReceipt"},
        {"GETLOTTERYRCPTSTATUS", &GETLOTTERYRCPTSTATUS, "ReceiptReference",
         "<ReceiptReference><ReceiptType>sale</ReceiptType><ReceiptNumber>0007-0008</ReceiptNumber>"
         "</ReceiptReference>",
         "", {"IsReady", "GetLotteryReceiptStatus 0007-0008"}, "GetLotteryReceiptStatus"},
        {"GETEJFILES", &GETEJFILES, "EJRequest",
         "<EJRequest><RequestType>xml</RequestType><OutputDir>/out</OutputDir></EJRequest>", "",
         {"GetEJFiles /out"}, "GetEJFiles"},
    };
}

// Registers the recording driver under kRecorder and keeps every handle it opens, so TearDown can
// close the devices that tests leave open.
class DeviceExportsTest : public DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        // The factory builds a kRecordingDevice on the request's handler; the second entry is the
        // version getter the registry keeps for the class.
        RegisterDriverClass(kRecorder, {[](kReceiptPrinterHandler& aHandler) -> std::unique_ptr<kFiscalPrinterDevice> {
                                            return std::make_unique<kRecordingDevice>(aHandler);
                                        },
                                        &kFiscalPrinterDevice::GetDriverVersion});
    }
    // Devices still open would log into a folder that is gone.
    void TearDown() override {
        // Handles that a test already closed are no longer in the registry and are skipped, so
        // CLOSE is never sent twice for one device.
        for (const int handle : fOpened) {
            if (DeviceRegistry::Find(handle) != nullptr) {
                ::zn::testing::Call(kLinked, &CLOSE, RecorderRequest(handle, ""));
            }
        }
        DeviceTest::TearDown();
    }

    // Each request names the recording driver, uses LogId "exports" and a com connection. aBody is
    // appended after Parameters, so documents sit as siblings inside Request. Handle 0 asks OPEN
    // for a new device.
    static std::string RecorderRequest(int aHandle, const std::string& aBody, const std::string& aParameters = "") {
        return "<Request><Driver>" + std::string(kRecorder) + "</Driver><Handle>" + std::to_string(aHandle) +
               "</Handle><LogId>exports</LogId><Connection><Type>com</Type></Connection><Parameters>" + aParameters +
               "</Parameters>" + aBody + "</Request>";
    }

    // Opens a recording device and answers its handle.
    int Open() {
        // A new device is asked for with handle 0 and no documents; its handle comes back only in
        // the answer's output text.
        const Answer answer = ::zn::testing::Call(kLinked, &OPEN, RecorderRequest(0, ""));
        EXPECT_EQ(answer.result, 0) << answer.error;
        std::smatch match;
        EXPECT_TRUE(std::regex_search(answer.output, match, std::regex("<Handle>([0-9]+)</Handle>")));
        // The handle is recorded before it is returned, so TearDown closes it even when the test
        // later fails.
        fOpened.push_back(std::stoi(match[1]));
        return fOpened.back();
    }

    static kRecordingDevice& DeviceOf(int aHandle) {
        // dynamic_cast on a reference throws std::bad_cast if the registered device is not a
        // kRecordingDevice.
        return dynamic_cast<kRecordingDevice&>(*DeviceRegistry::Find(aHandle));
    }

    // The export's own document among the broken forms of all the others.
    static std::string BodyOf(const ExportCase& aCase) {
        // Example: OPENDR names Drawer, so its body is its own Drawer document followed by the 11
        // other broken forms, in the map's key order. Cases with an empty element match no key and
        // get all 12 broken forms.
        std::string body = aCase.document;
        for (const auto& [element, broken] : kBrokenDocuments) {
            if (element != aCase.element) {
                body += broken;
            }
        }
        return body;
    }

    // Handles returned by Open, in opening order; TearDown reads them.
    std::vector<int> fOpened;
};

TEST_F(DeviceExportsTest, OpenRunsTheStartUpOperationsAndCloseDestroysTheDevice) {
    const int handle = Open();
    kRecordingDevice& device = DeviceOf(handle);
    // OPEN itself runs three primitives on the new device, with Init first.
    EXPECT_EQ(device.fCalls, (std::vector<std::string>{"Init", "GetStatus", "GetVatTable"}));
    EXPECT_TRUE(device.fIOHandler->Connected());
    EXPECT_EQ(device.fSerialNumber, "99MEY000123");
    // Read before CLOSE, because CLOSE destroys the device and its handler.
    const std::string logFile = device.fIOHandler->GetLogFileName();

    const Answer closed = ::zn::testing::Call(kLinked, &CLOSE, RecorderRequest(handle, ""));
    EXPECT_EQ(closed.result, 0) << closed.error;
    EXPECT_EQ(DeviceRegistry::Find(handle), nullptr);
    const auto messages = ::zn::testing::LogMessages(logFile);
    // Section titles are lines that start with 60 dashes; substr(61) skips the dashes and the one
    // space after them.
    const std::string rule(60, '-');
    std::vector<std::string> titles;
    for (const auto& message : messages) {
        if (message.rfind(rule, 0) == 0) {
            titles.push_back(message.substr(61));
        }
    }
    EXPECT_EQ(titles, (std::vector<std::string>{"Open", "GetStatus", "GetVATTable", "Close"}));
    // The STOP banner is the last line written, so CLOSE finishes the log.
    EXPECT_EQ(messages.back(), "*************************** STOP ****************************");
}

TEST_F(DeviceExportsTest, EachExportReadsItsOwnDocumentOnly) {
    const int handle = Open();
    kRecordingDevice& device = DeviceOf(handle);
    // With four characters per line, "CIAO" fills the display exactly and is recorded without
    // padding.
    device.fDisplayLineLength = 4;
    for (const auto& c : Cases()) {
        SCOPED_TRACE(c.name);
        // The device is shared by every case, so calls are cleared to compare only this export's
        // primitives.
        device.fCalls.clear();
        const Answer answer = ::zn::testing::Call(kLinked, c.function, RecorderRequest(handle, BodyOf(c), c.parameters));
        EXPECT_EQ(answer.result, 0) << answer.error;
        EXPECT_EQ(answer.error, "");
        // Both the error flag and the log file name must appear in the output text, not only the
        // numeric result.
        EXPECT_NE(answer.output.find("<Error>False</Error>"), std::string::npos) << answer.output;
        EXPECT_NE(answer.output.find("<LogFileName>" + device.fIOHandler->GetLogFileName() + "</LogFileName>"),
                  std::string::npos)
            << answer.output;
        EXPECT_EQ(device.fCalls, c.calls);
    }
}

TEST_F(DeviceExportsTest, AnExportWithoutItsDocumentFails) {
    const int handle = Open();
    kRecordingDevice& device = DeviceOf(handle);
    for (const auto& c : Cases()) {
        // Exports that read no document cannot miss one.
        if (*c.element == '\0') {
            continue;
        }
        SCOPED_TRACE(c.name);
        device.fCalls.clear();
        // The body is empty, so the export's document is absent. The export must fail with
        // "<element> node not found" before it calls any primitive.
        const Answer answer = ::zn::testing::Call(kLinked, c.function, RecorderRequest(handle, "", c.parameters));
        EXPECT_EQ(answer.result, -1);
        EXPECT_EQ(answer.error, std::string(c.element) + " node not found");
        EXPECT_TRUE(device.fCalls.empty());
    }
}

TEST_F(DeviceExportsTest, TheAnswerFollowsTheChannelsErrorState) {
    const int handle = Open();
    kRecordingDevice& device = DeviceOf(handle);
    for (const auto& c : Cases()) {
        SCOPED_TRACE(c.name);
        // Exactly one primitive fails per case, and the plain document is sent without the broken
        // forms.
        device.fFailing = {c.failing};
        const Answer failed = ::zn::testing::Call(kLinked, c.function, RecorderRequest(handle, c.document, c.parameters));
        EXPECT_EQ(failed.result, -1);
        EXPECT_EQ(failed.error, c.failing + " failed");
        // Besides result -1, the output text carries the error flag.
        EXPECT_NE(failed.output.find("<Error>True</Error>"), std::string::npos) << failed.output;
        // The next call starts from a clear error state.
        device.fFailing.clear();
        // The same handle and document succeed again once nothing fails, so one failed call leaves
        // no lasting error on the device.
        const Answer next = ::zn::testing::Call(kLinked, c.function, RecorderRequest(handle, c.document, c.parameters));
        EXPECT_EQ(next.result, 0) << next.error;
    }
}

// A driver section without a connection asks for an OPOS printer; where
// there is no OPOS the device is built but cannot connect, and says why.
TEST_F(DeviceExportsTest, OpenOfAnOposPrinterWithoutOposAnswersNoService) {
    // The request has no Handle element and names an OPOS device FP1 instead of a com connection.
    const std::string request = "<Request><Driver>" + std::string(kRecorder) +
                                "</Driver><LogId>opos</LogId><Connection><Type>opos</Type><DeviceName>FP1"
                                "</DeviceName></Connection></Request>";
    const Answer answer = ::zn::testing::Call(kLinked, &OPEN, request);
    EXPECT_EQ(answer.result, -1);
    EXPECT_EQ(answer.error, "[104] OPOS_E_NOSERVICE - OPOS is not available on this system");
    // Handle 0 in the output shows that no device stayed registered after the failed open.
    EXPECT_NE(answer.output.find("<Handle>0</Handle>"), std::string::npos) << answer.output;
    // The log name starts with the home folder, the FiscalPrinter log folder, the driver name and
    // the LogId "opos"; the rest of the name is not checked.
    const std::string logFile = fHome.String() + "/LogFiles/FiscalPrinter/" + kRecorder + "_opos_";
    EXPECT_NE(answer.output.find("<LogFileName>" + logFile), std::string::npos) << answer.output;
    std::smatch written;
    // ASSERT stops the test here, because written[1] is read next.
    ASSERT_TRUE(std::regex_search(answer.output, written, std::regex("<LogFileName>([^<]+)</LogFileName>")));
    // The device went with the failed call; its log tells why.
    EXPECT_THAT(::zn::testing::LogMessages(written[1]),
                ::testing::Contains("ERROR - [104] OPOS_E_NOSERVICE - OPOS is not available on this system"));
}

TEST_F(DeviceExportsTest, MalformedDriverSectionsReachTheHostAsMessages) {
    // A null entry for the spool kind gives the "spool is not available" case its message, as
    // against "usb", which is no valid kind.
    RegisterChannelKind(znConnectionType::Spool, nullptr);
    const std::string driver = "<Driver>" + std::string(kRecorder) + "</Driver>";
    const struct {
        std::string section;
        const char* message;
    } cases[] = {
        {driver + "<Connection><Type>usb</Type></Connection>", "Connection Type usb is not valid"},
        {driver + "<Connection><Type>serial</Type><Parity>mark</Parity></Connection>",
         "Connection Parity mark is not valid"},
        {driver + "<Connection><Type>com</Type></Connection><Parameters><ConnectTimeout>1s</ConnectTimeout>"
                  "</Parameters>",
         "'1s' is not a valid integer value"},
        {driver + "<Connection><Type>spool</Type></Connection>", "Connection Type spool is not available"},
        {driver + "<Connection><Type>com</Type><Port>80</Port></Connection><Parameters><RTServer>true</RTServer>"
                  "<RTServerDriver>/nowhere/signer</RTServerDriver></Parameters>",
         "Unable to load library /nowhere/signer.dll. Error code: [/nowhere/signer.dll: cannot open shared object "
         "file: No such file or directory]"},
    };
    for (const auto& c : cases) {
        // Each section has no Handle, so every case is a failed OPEN of a new device.
        const Answer answer = ::zn::testing::Call(kLinked, &OPEN, "<Request>" + c.section + "</Request>");
        EXPECT_EQ(answer.result, -1) << c.section;
        EXPECT_EQ(answer.error, c.message) << c.section;
        // No log file is named, because the request fails before a log is started.
        EXPECT_NE(answer.output.find("<LogFileName></LogFileName>"), std::string::npos) << answer.output;
    }
    const Answer badHandle = ::zn::testing::Call(kLinked, &GETSTATUS, "<Request><Handle>one</Handle></Request>");
    EXPECT_EQ(badHandle.result, -1);
    // Only the start of the error is checked; rfind(..., 0) == 0 is a prefix test, and the text
    // after the CRLF is free.
    EXPECT_EQ(badHandle.error.rfind("Error in processing node Handle as integer.\r\n", 0), 0u) << badHandle.error;
}

}  // namespace
}  // namespace zn
