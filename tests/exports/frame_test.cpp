// The request frame through the exports of the core linked into this
// program, with a test printer class registered under its own driver name.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <set>
#include <thread>

#include "device/fiscal_printer_device.h"
#include "driver/device_registry.h"
#include "driver/driver_registry.h"
#include "driver/result_format.h"
#include "exports/host.h"
#include "exports/test_device.h"
#include "io/channel_kinds.h"

namespace zn::testing {
namespace {

using ::testing::HasSubstr;

// Allocator over the system BSTR functions; Call, and New, Take and free below, use it to build
// request strings and to read and release the strings the exports hand back.
const Allocator kLinked{&SysAllocStringLen, &SysFreeString, &SysStringLen};

// Runs one export in this process and returns its result code, output text, error text and whether
// each string came back null.
Answer Linked(ExportFunction aFunction, std::string_view aRequest) { return Call(kLinked, aFunction, aRequest); }

// Log files go below ZNRP_HOME. A death-test child inherits its parent's
// folder and leaves it to the parent.
class FrameEnvironment : public ::testing::Environment {
public:
    // An existing non-empty ZNRP_HOME is kept, which lets a death-test child reuse its parent's
    // folder. Otherwise a temporary folder is made and exported, and fHome keeps it alive for the
    // run. TestRequest puts its script word into the PrinterName of a spool connection, and this
    // binding routes that connection to kIOHandler_Scripted. The test driver class is then
    // registered with its device factory and version text.
    void SetUp() override {
        const char* home = std::getenv("ZNRP_HOME");
        if (home == nullptr || *home == '\0') {
            fHome = std::make_unique<TempFolder>();
            setenv("ZNRP_HOME", fHome->String().c_str(), 1);
        }
        RegisterChannelKind(znConnectionType::Spool,
                            [](const kConnection& aConnection, const std::string& aDirectory,
                               const std::string& aFileName) -> std::unique_ptr<kIOHandler> {
                                return std::make_unique<kIOHandler_Scripted>(aConnection, aDirectory, aFileName);
                            });
        RegisterDriverClass(kTestDriver,
                            {[](kReceiptPrinterHandler& aHandler) -> std::unique_ptr<kFiscalPrinterDevice> {
                                 return std::make_unique<kTestPrinterDevice>(aHandler);
                             },
                             [] { return std::string(kTestDriverVersion); }});
    }

private:
    std::unique_ptr<TempFolder> fHome;
};

// gtest takes ownership of the environment and runs its SetUp before any test.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new FrameEnvironment);

// Parameters are added only when non-empty, and aDocument is appended raw after the connection,
// e.g. <Payment/> for PAY or <Display/> for DISPLAY. aLogId becomes part of the log file name, as
// the ZN_TEST_DRIVER_t_ pattern in the OPEN test shows.
std::string TestRequest(int aHandle, std::string_view aScript = "", std::string_view aParameters = "",
                        std::string_view aLogId = "t", std::string_view aDocument = "") {
    std::string extra = "<Connection><Type>spool</Type><PrinterName>" + std::string(aScript) +
                        "</PrinterName></Connection>" + std::string(aDocument);
    if (!aParameters.empty()) extra += "<Parameters>" + std::string(aParameters) + "</Parameters>";
    return Request(aHandle, kTestDriver, extra, aLogId);
}

// Reads a handle only when the output starts with a Handle element followed by CRLF; any other
// output gives -1.
int HandleOf(const Answer& aAnswer) {
    std::smatch match;
    if (!std::regex_search(aAnswer.output, match, std::regex("^<Handle>(-?[0-9]+)</Handle>\r\n"))) return -1;
    return std::stoi(match[1]);
}

// Handle 0 in the request asks for a new device. The result is -1 when the output carries no
// handle.
int Open(std::string_view aScript = "", std::string_view aParameters = "") {
    const Answer answer = Linked(&OPEN, TestRequest(0, aScript, aParameters));
    EXPECT_EQ(answer.result, 0) << answer.error;
    return HandleOf(answer);
}

void Close(int aHandle) {
    const Answer answer = Linked(&CLOSE, TestRequest(aHandle));
    EXPECT_EQ(answer.result, 0) << aHandle << ": " << answer.error;
}

// Empty once the handle has left the registry, so a test that needs the log after Close must read
// the name first.
std::string LogFileOf(int aHandle) {
    const kFiscalPrinterDevice* device = DeviceRegistry::Find(aHandle);
    return device == nullptr ? std::string() : device->fIOHandler->GetLogFileName();
}

// Each created device takes the next handle, and a closed handle is not handed out again: after
// first is closed, the next open gets first + 2. Opening with an existing handle answers that
// handle without creating a device. A closed handle answers Printer Handle not found, and the
// output is the GETSTATUS fragment of a fresh record carrying that text.
TEST(ExportFrame, HandlesCountUpAndAreNeverReused) {
    const int createdBefore = kTestPrinterDevice::sCreated;
    const int first = Open();
    // A fresh process (each test runs in its own under CTest) starts at 1.
    if (createdBefore == 0) {
        EXPECT_EQ(first, 1);
    }
    const int second = Open();
    EXPECT_EQ(second, first + 1);

    const Answer again = Linked(&OPEN, TestRequest(first));
    EXPECT_EQ(again.result, 0) << again.error;
    EXPECT_EQ(HandleOf(again), first);
    EXPECT_EQ(kTestPrinterDevice::sCreated, createdBefore + 2);

    Close(first);
    const Answer gone = Linked(&GETSTATUS, TestRequest(first));
    EXPECT_EQ(gone.result, -1);
    EXPECT_EQ(gone.error, "Printer Handle not found");
    _int_GETSTATUS_result expected;
    expected.ErrorText = "Printer Handle not found";
    EXPECT_EQ(gone.output, FormatFragment(expected));

    const int third = Open();
    EXPECT_EQ(third, first + 2);
    Close(second);
    Close(third);
}

// The log lies at LogFiles/FiscalPrinter/<driver>_<logId>_<8 digits>.log below the home folder.
// The OPEN output is the Handle element followed by the success tail naming that file, with a null
// error string. Each step of the open and the close writes a section header of 60 dashes and its
// name.
TEST(ExportFrame, OpenRunsItsStepsAndAnswersHandleAndLogFile) {
    const Answer answer = Linked(&OPEN, TestRequest(0));
    ASSERT_EQ(answer.result, 0) << answer.error;
    const int handle = HandleOf(answer);
    const std::string logFile = LogFileOf(handle);
    EXPECT_THAT(logFile, ::testing::MatchesRegex(".*/LogFiles/FiscalPrinter/ZN_TEST_DRIVER_t_[0-9]{8}\\.log"));
    EXPECT_EQ(answer.output, "<Handle>" + std::to_string(handle) +
                                 "</Handle>\r\n<Error>False</Error>\r\n<ErrorText></ErrorText>\r\n<LogFileName>" +
                                 logFile + "</LogFileName>");
    EXPECT_TRUE(answer.errorNull);
    // The status and VAT table reads of the open refreshed the device.
    EXPECT_EQ(DeviceRegistry::Find(handle)->fSerialNumber, "TEST0001");
    EXPECT_EQ(DeviceRegistry::Find(handle)->fFiscalMode, "RT");
    Close(handle);
    const auto log = LogMessages(logFile);
    for (const char* section : {"Open", "GetStatus", "GetVATTable", "Close"}) {
        EXPECT_THAT(log, ::testing::Contains(std::string(60, '-') + " " + section)) << section;
    }
}

// Handle 0 or a negative handle on a call other than OPEN, or a request with no handle, reports
// the printer as not opened, while an unknown positive handle reports it not found. Driver names
// match case-sensitively, so zn_test_driver is not the registered class. None of these calls has a
// log, so LogFileName stays empty.
TEST(ExportFrame, RequestsThatReachNoDevice) {
    const struct {
        ExportFunction function;
        std::string request;
        std::string message;
    } cases[] = {
        {&GETSTATUS, TestRequest(0), "Fiscal Printer has not previously opened"},
        {&GETSTATUS, Request(-3, kTestDriver), "Fiscal Printer has not previously opened"},
        {&CLOSE, "<Request/>", "Fiscal Printer has not previously opened"},
        {&GETSTATUS, TestRequest(999999), "Printer Handle not found"},
        {&OPEN, Request(0, "zn_test_driver"), "Fiscal Printer Driver [zn_test_driver] not registered."},
        {&OPEN, Request(0, ""), "Fiscal Printer Driver [] not registered."},
        {&PAY, Request(0, "Other Driver", "<Payment/>"), "Fiscal Printer Driver [Other Driver] not registered."},
    };
    for (const auto& c : cases) {
        const Answer answer = Linked(c.function, c.request);
        EXPECT_EQ(answer.result, -1) << c.request;
        EXPECT_EQ(answer.error, c.message) << c.request;
        EXPECT_THAT(answer.output, HasSubstr("<Error>True</Error>\r\n<ErrorText>" + EscapeXml(c.message) +
                                             "</ErrorText>\r\n<LogFileName></LogFileName>"))
            << c.request;
    }
}

// A device made for a call whose answer does not carry its handle could be
// neither used nor closed again: it goes with the call, its log kept. Its
// handle is still spent.
TEST(ExportFrame, DevicesWhoseHandleTheHostNeverGetsGoWithTheCall) {
    // PAY on handle 0 makes a device for that call only, and the refused OPEN answers no usable
    // handle. In both cases exactly one device is created and destroyed, the handle before + 1 is
    // used up so the next open gets before + 2, and the log ends with the STOP line.
    const struct {
        ExportFunction function;
        std::string request;
        int result;
        std::string error;
    } cases[] = {
        {&PAY, TestRequest(0, "", "", "pay", "<Payment/>"), 0, ""},
        {&OPEN, TestRequest(0, "refuse", "", "refused"), -1, "Connection refused"},
    };
    for (const auto& c : cases) {
        const int before = Open();
        const int created = kTestPrinterDevice::sCreated;
        const int alive = kTestPrinterDevice::sAlive;
        const Answer answer = Linked(c.function, c.request);
        EXPECT_EQ(answer.result, c.result) << c.request;
        EXPECT_EQ(answer.error, c.error) << c.request;
        EXPECT_EQ(kTestPrinterDevice::sCreated, created + 1) << c.request;
        EXPECT_EQ(kTestPrinterDevice::sAlive, alive) << c.request;
        EXPECT_EQ(DeviceRegistry::Find(before + 1), nullptr) << c.request;

        std::smatch logFile;
        ASSERT_TRUE(std::regex_search(answer.output, logFile, std::regex("<LogFileName>([^<]+)</LogFileName>")))
            << answer.output;
        const auto log = LogMessages(logFile[1]);
        ASSERT_FALSE(log.empty()) << c.request;
        EXPECT_EQ(log.back(), "*************************** STOP ****************************") << c.request;

        const int after = Open();
        EXPECT_EQ(after, before + 2) << c.request;
        Close(before);
        Close(after);
    }
}

// A refused open still names its log file, but it answers Handle 0 and result -1.
TEST(ExportFrame, AFailedOpenAnswersNoHandle) {
    const Answer refused = Linked(&OPEN, TestRequest(0, "refuse"));
    EXPECT_EQ(refused.result, -1);
    EXPECT_EQ(refused.error, "Connection refused");
    EXPECT_THAT(refused.output, ::testing::StartsWith("<Handle>0</Handle>\r\n<Error>True</Error>\r\n"
                                                      "<ErrorText>Connection refused</ErrorText>\r\n<LogFileName>/"));
}

// Errors of the start-up steps come after the open's result was taken.
TEST(ExportFrame, ErrorsAfterAnOpenKeepItsSuccess) {
    // The three InitFails values give the three message forms listed. The result stays 0, Error
    // stays False and a positive handle comes back, while ErrorText carries the message and the
    // log records it after ERROR - .
    const struct {
        const char* initFails;
        const char* message;
    } cases[] = {
        {"zn", "Init failed"},
        {"std", "Unexpected error: bad state"},
        {"other", "Unexpected error"},
    };
    for (const auto& c : cases) {
        const Answer answer =
            Linked(&OPEN, TestRequest(0, "", std::string("<InitFails>") + c.initFails + "</InitFails>"));
        EXPECT_EQ(answer.result, 0) << c.initFails;
        EXPECT_EQ(answer.error, c.message);
        const int handle = HandleOf(answer);
        EXPECT_GT(handle, 0);
        EXPECT_THAT(answer.output, HasSubstr("<Error>False</Error>\r\n<ErrorText>" + std::string(c.message) +
                                             "</ErrorText>\r\n<LogFileName>/"));
        const std::string logFile = LogFileOf(handle);
        Close(handle);
        EXPECT_THAT(LogMessages(logFile), ::testing::Contains(std::string("ERROR - ") + c.message)) << c.initFails;
    }
}

// A device whose disconnect raises stays registered, and the CLOSE answers -1 with its own log
// path. A plain close destroys its device, dropping sAlive by one.
TEST(ExportFrame, CloseDestroysTheDeviceUnlessItRaises) {
    const int alive = kTestPrinterDevice::sAlive;
    const int stubborn = Open("raise-on-close");
    const int plain = Open();
    EXPECT_EQ(kTestPrinterDevice::sAlive, alive + 2);

    const Answer failed = Linked(&CLOSE, TestRequest(stubborn));
    EXPECT_EQ(failed.result, -1);
    EXPECT_EQ(failed.error, "Disconnect raised");
    EXPECT_EQ(failed.output, "<Error>True</Error>\r\n<ErrorText>Disconnect raised</ErrorText>\r\n<LogFileName>" +
                                 LogFileOf(stubborn) + "</LogFileName>");
    EXPECT_NE(DeviceRegistry::Find(stubborn), nullptr);

    Close(plain);
    EXPECT_EQ(kTestPrinterDevice::sAlive, alive + 1);
    EXPECT_EQ(DeviceRegistry::Find(plain), nullptr);
}

// fXmlString is replaced by the OPEN and GETSTATUS requests but left as it was by DISPLAY and
// GETVATTABLE. The UTF-8 marker checks that the kept text matches the request byte for byte.
TEST(ExportFrame, RequestTextKeptOnlyWhereTheProcessorReadsIt) {
    const std::string openRequest = TestRequest(0);
    const int handle = HandleOf(Linked(&OPEN, openRequest));
    const kFiscalPrinterDevice* device = DeviceRegistry::Find(handle);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->fXmlString, openRequest);

    const std::string statusRequest = TestRequest(handle, "", "<Marker>st\xC3\xA0tus</Marker>");
    EXPECT_EQ(Linked(&GETSTATUS, statusRequest).result, 0);
    EXPECT_EQ(device->fXmlString, statusRequest);

    EXPECT_EQ(Linked(&DISPLAY, TestRequest(handle, "", "", "t", "<Display/>")).result, 0);
    Linked(&GETVATTABLE, TestRequest(handle));
    EXPECT_EQ(device->fXmlString, statusRequest);
    Close(handle);
}

// OPEN accepts null output and error pointers. The first call still creates a device, which takes
// handle - 1, so both devices are closed by number.
TEST(ExportFrame, NullOutputPointersAreSkipped) {
    BSTR request = kLinked.New(Utf8ToUtf16(TestRequest(0)));
    const int alive = kTestPrinterDevice::sAlive;
    EXPECT_EQ(OPEN(request, nullptr, nullptr), 0);
    EXPECT_EQ(kTestPrinterDevice::sAlive, alive + 1);
    BSTR output = nullptr;
    EXPECT_EQ(OPEN(request, &output, nullptr), 0);
    Answer answer;
    answer.output = kLinked.Take(output);
    const int handle = HandleOf(answer);
    kLinked.free(request);
    Close(handle);
    Close(handle - 1);
}

// VERSION takes a bare driver name, not a request. A registered name answers its version text; any
// other name answers a null output, and the error stays null either way. Null arguments also
// return 0.
TEST(ExportFrame, VersionAnswersForARegisteredClassOnly) {
    const struct {
        const char* name;
        const char* output;
    } cases[] = {
        {kTestDriver, kTestDriverVersion},
        {"zn_test_driver", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        const Answer answer = Linked(&VERSION, c.name);
        EXPECT_EQ(answer.result, 0);
        EXPECT_EQ(answer.output, c.output) << c.name;
        EXPECT_EQ(answer.outputNull, *c.output == '\0') << c.name;
        EXPECT_TRUE(answer.errorNull);
    }
    EXPECT_EQ(VERSION(nullptr, nullptr, nullptr), 0);
}

// The host's calls are meant to be serial; a host that calls from several
// threads must not corrupt the registries.
TEST(ExportFrame, ConcurrentCallersKeepTheRegistriesConsistent) {
    constexpr int kThreads = 8;
    constexpr int kRounds = 100;
    const int alive = kTestPrinterDevice::sAlive;
    std::vector<std::vector<int>> handles(kThreads);
    std::vector<std::thread> threads;
    // Each thread opens, queries and closes kRounds devices. A failed GETSTATUS or CLOSE appends
    // -1 or -2, which both lengthens the list past kRounds and fails the positive check. All 800
    // handles must be distinct, and every device must be destroyed by the end.
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &handles] {
            for (int i = 0; i < kRounds; ++i) {
                const int handle = HandleOf(Linked(&OPEN, TestRequest(0, "", "", "mt" + std::to_string(t))));
                handles[t].push_back(handle);
                if (Linked(&GETSTATUS, TestRequest(handle)).result != 0) handles[t].push_back(-1);
                if (Linked(&CLOSE, TestRequest(handle)).result != 0) handles[t].push_back(-2);
            }
        });
    }
    for (auto& thread : threads) thread.join();
    std::set<int> unique;
    for (const auto& list : handles) {
        EXPECT_EQ(list.size(), static_cast<size_t>(kRounds));
        for (int handle : list) {
            EXPECT_GT(handle, 0);
            unique.insert(handle);
        }
    }
    EXPECT_EQ(unique.size(), static_cast<size_t>(kThreads * kRounds));
    EXPECT_EQ(kTestPrinterDevice::sAlive, alive);
}

// A host that exits (or unloads the library) with devices still open: the
// devices are destroyed, so every queued log line reaches the file.
TEST(ExportFrameDeathTest, DevicesStillOpenAreDestroyedAtExit) {
    // The threadsafe style runs the child by re-executing the test binary, so the child repeats
    // this body from the start and inherits ZNRP_HOME.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    constexpr int kCalls = 200;
    // The child reruns this body: nothing here may differ between the two.
    const std::string logId = "atexit";
    EXPECT_EXIT(
        {
            const int handle = HandleOf(Linked(&OPEN, TestRequest(0, "", "", logId)));
            for (int i = 0; i < kCalls; ++i) Linked(&GETSTATUS, TestRequest(handle));
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    // The parent finds the child's log by its driver and logId prefix. The last line must contain
    // STOP, and there must be one GetStatus section per call plus the one the open runs, 201 in
    // all.
    const std::filesystem::path folder = std::filesystem::path(std::getenv("ZNRP_HOME")) / "LogFiles/FiscalPrinter";
    std::string logFile;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().filename().string().starts_with(std::string(kTestDriver) + "_" + logId + "_")) {
            logFile = entry.path().string();
        }
    }
    ASSERT_FALSE(logFile.empty());
    const auto log = LogMessages(logFile);
    ASSERT_FALSE(log.empty());
    EXPECT_THAT(log.back(), HasSubstr("STOP"));
    EXPECT_EQ(std::count(log.begin(), log.end(), std::string(60, '-') + " GetStatus"), kCalls + 1);
}

}  // namespace
}  // namespace zn::testing
