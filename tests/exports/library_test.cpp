// The shared library as a host loads it, for the paths that need no printer.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "driver/result_format.h"
#include "exports/host.h"
#include "io_base/test_channel.h"
#include "tools/fpmate-sim/simulator.h"

namespace zn::testing {
namespace {

using ::testing::HasSubstr;

// The error text the exports give when the request's handle names no open device, as handle 0 does
// in these tests.
constexpr const char* kNotOpened = "Fiscal Printer has not previously opened";

// Function-local static: loaded on first use and shared by every test in the process. Death tests
// load their own copy in the child instead.
const LoadedLibrary& Library() {
    static const LoadedLibrary library;
    return library;
}

// Handle 0 with the correctly written driver name, so failures come from the handle check.
// aDocument is placed after LogId, inside Request.
std::string NoHandle(std::string_view aDocument = "") { return Request(0, "ZNRP_EPSFPXML_20", aDocument); }

// The expected output is a default-built result of the export's type with only ErrorText set,
// formatted like the library's output, so every other field must keep its fresh value.
template <typename R>
std::string FailedFragment(const std::string& aMessage) {
    R result;
    result.ErrorText = aMessage;
    return FormatFragment(result);
}

// Each export named here is called without an open device, and its whole output is compared with
// its own result type.
TEST(Library, ExportsWithoutHandleAnswerTheirFreshResultAndTheMessage) {
    const std::map<std::string, std::string> cases = {
        {"GETSTATUS", FailedFragment<_int_GETSTATUS_result>(kNotOpened)},
        {"SET", FailedFragment<_int_SET_result>(kNotOpened)},
        {"SETDATETIME", FailedFragment<_int_SETDATETIME_result>(kNotOpened)},
        {"CLOSE", FailedFragment<_int_CLOSE_result>(kNotOpened)},
        {"GETVATTABLE", FailedFragment<_int_GETVATTABLE_result>(kNotOpened)},
        {"GETDEPTTABLE", FailedFragment<_int_GETDEPTTABLE_result>(kNotOpened)},
        {"DISPLAY", FailedFragment<_int_DISPLAY_result>(kNotOpened)},
    };
    for (const auto& [name, fragment] : cases) {
        // DISPLAY gets a <Display/> document; the other exports get none.
        const Answer answer = Library().Call(name.c_str(), name == "DISPLAY" ? NoHandle("<Display/>") : NoHandle());
        EXPECT_EQ(answer.result, -1) << name;
        EXPECT_EQ(answer.error, kNotOpened) << name;
        EXPECT_EQ(answer.output, fragment) << name;
    }
    // Literal texts, so a change in FormatFragment itself cannot slip through by changing both
    // sides of the comparison.
    EXPECT_EQ(Library().Call("DISPLAY", NoHandle("<Display/>")).output,
              "<Error>True</Error>\r\n<ErrorText>Fiscal Printer has not previously opened</ErrorText>\r\n"
              "<LogFileName></LogFileName>");
    // A fresh date field prints as 1899-12-30T00:00:00, and the empty string fields still appear
    // as empty elements.
    EXPECT_EQ(Library().Call("GETSTATUS", NoHandle()).output,
              "<DayOpened>False</DayOpened>\r\n<DateTime>1899-12-30T00:00:00</DateTime>\r\n"
              "<PaperEnd>False</PaperEnd>\r\n<PaperNearEnd>False</PaperNearEnd>\r\n<CoverOpen>False</CoverOpen>\r\n"
              "<FiscalReceiptOpen>False</FiscalReceiptOpen>\r\n<ReceiptOpen>False</ReceiptOpen>\r\n"
              "<TrainingMode>False</TrainingMode>\r\n<FirmwareVersion></FirmwareVersion>\r\n"
              "<SerialNumber></SerialNumber>\r\n<FiscalMode></FiscalMode>\r\n<Error>True</Error>\r\n"
              "<ErrorText>Fiscal Printer has not previously opened</ErrorText>\r\n<LogFileName></LogFileName>");
}

// Driver lookup is exact: changing the case or replacing the underscores with spaces each gives an
// unknown driver, and non-ASCII bytes reach the message unchanged.
TEST(Library, DriverNamesCompareWithCase) {
    for (const char* name : {"znrp_epsfpxml_20", "Znrp_Epsfpxml_20", "ZNRP EPSFPXML 20", "Stampante \xE2\x82\xAC"}) {
        const std::string message = std::string("Fiscal Printer Driver [") + name + "] not registered.";
        const Answer open = Library().Call("OPEN", Request(0, name));
        EXPECT_EQ(open.result, -1);
        EXPECT_EQ(open.error, message);
        EXPECT_EQ(open.output, FailedFragment<_int_OPEN_result>(message));
    }
    // PAY fails on the name too, yet still answers the default payment fields in its output.
    const Answer pay = Library().Call("PAY", Request(0, "znrp_epsfpxml_20", "<Payment/>"));
    EXPECT_EQ(pay.result, -1);
    EXPECT_EQ(pay.error, "Fiscal Printer Driver [znrp_epsfpxml_20] not registered.");
    EXPECT_THAT(pay.output, HasSubstr("<PaymentNetwork>other</PaymentNetwork>\r\n<TransactionType>OTHER</TransactionType>"));
}

// VERSION reads its request as a bare driver name, not as a Request document.
TEST(Library, VersionOfAnUnknownDriverAnswersNothing) {
    for (const char* name : {"NOPE", "znrp_epsfpxml_20", ""}) {
        const Answer answer = Library().Call("VERSION", name);
        EXPECT_EQ(answer.result, 0);
        // An unknown name, the lowercase spelling, or an empty name returns 0 and leaves both
        // outputs NULL.
        EXPECT_TRUE(answer.outputNull) << name;
        EXPECT_TRUE(answer.errorNull) << name;
    }
    // Even with every argument NULL the call returns 0.
    EXPECT_EQ(Library().Export("VERSION")(nullptr, nullptr, nullptr), 0);
}

TEST(Library, PreviousOutputValuesAreOverwrittenNotReleased) {
    // Not heap blocks: releasing them would abort the process.
    alignas(8) char16_t fake[8] = {8, 0, u'o', u'l', u'd', 0, 0, 0};
    // Both outputs point into a buffer on the stack, two units after its start, with a length
    // prefix in front as a string from the allocator would have.
    BSTR output = fake + 2;
    BSTR error = fake + 2;
    BSTR request = Library().Strings().New(Utf8ToUtf16(NoHandle()));
    EXPECT_EQ(Library().Export("GETSTATUS")(request, &output, &error), -1);
    // The export stored its own new string over the stale pointer.
    EXPECT_NE(output, fake + 2);
    EXPECT_EQ(Library().Strings().Take(error), kNotOpened);
    EXPECT_THAT(Library().Strings().Take(output), HasSubstr("<DayOpened>False</DayOpened>"));

    output = fake + 2;
    error = fake + 2;
    BSTR name = Library().Strings().New(u"NOPE");
    // Even when it has nothing to answer, VERSION writes NULL over both stale pointers.
    EXPECT_EQ(Library().Export("VERSION")(name, &output, &error), 0);
    EXPECT_EQ(output, nullptr);
    EXPECT_EQ(error, nullptr);
    Library().Strings().free(name);
    Library().Strings().free(request);
}

// A NULL output pointer makes the export skip that answer; the return code does not change.
TEST(Library, NullOutputPointersAreSkipped) {
    BSTR request = Library().Strings().New(Utf8ToUtf16(NoHandle()));
    BSTR output = nullptr;
    EXPECT_EQ(Library().Export("GETSTATUS")(request, nullptr, nullptr), -1);
    EXPECT_EQ(Library().Export("GETSTATUS")(request, &output, nullptr), -1);
    // With the error pointer NULL, the message is still available inside the output's ErrorText.
    EXPECT_THAT(Library().Strings().Take(output), HasSubstr(kNotOpened));
    BSTR error = nullptr;
    EXPECT_EQ(Library().Export("GETSTATUS")(request, nullptr, &error), -1);
    EXPECT_EQ(Library().Strings().Take(error), kNotOpened);
    Library().Strings().free(request);
}

// With aDepth 3 this gives <Request><Handle>0</Handle><a><a><a></a></a></a></Request>; the test
// uses 200000 levels.
std::string Nested(size_t aDepth) {
    std::string text = "<Request><Handle>0</Handle>";
    for (size_t i = 0; i < aDepth; ++i) text += "<a>";
    for (size_t i = 0; i < aDepth; ++i) text += "</a>";
    return text + "</Request>";
}

// Every malformed or hostile request answers -1 with a message; none
// crashes the host.
TEST(Library, BadInputAnswersAnErrorText) {
    // The message is checked exactly only where the request still reaches the handle check: the 8
    // MiB blob, the invalid UTF-8 and the UTF-16 declaration.
    const struct {
        const char* label;
        std::string request;
        const char* message;  // nullptr: any non-empty message
    } cases[] = {
        {"malformed", "<Request><Handle>0</Handle>", nullptr},
        {"mismatched tags", "<Request><Handle>0</Handle></Requset>", nullptr},
        {"empty", "", nullptr},
        {"blank", "  \r\n ", nullptr},
        {"text only", "Handle=0", nullptr},
        {"two roots", "<A/><B/>", nullptr},
        {"multi-megabyte", NoHandle().insert(9, "<Blob>" + std::string(8u << 20, 'x') + "</Blob>"), kNotOpened},
        {"deeply nested", Nested(200000), nullptr},
        {"control characters in text", "<Request>\x01\x02<Handle>0</Handle>\x1f\x7f</Request>", nullptr},
        {"control character in a name", "<Request><Han\x01" "dle>0</Han\x01" "dle></Request>", nullptr},
        {"NUL inside", std::string("<Request><Handle>0</Handle>\0</Request>", 37), nullptr},
        {"invalid UTF-8", "<Request><Driver>\xC3\x28\xFF</Driver></Request>", kNotOpened},
        {"UTF-16 declaration", "<?xml version=\"1.0\" encoding=\"UTF-16\"?>" + NoHandle(), kNotOpened},
        {"non-numeric handle", "<Request><Driver>X</Driver><Handle>one</Handle></Request>", nullptr},
        {"huge handle", "<Request><Driver>X</Driver><Handle>99999999999999999999</Handle></Request>", nullptr},
    };
    // The blob case inserts at offset 9, just after "<Request>", adding 8 << 20 = 8388608
    // characters of 'x'.
    for (const auto& c : cases) {
        const Answer answer = Library().Call("GETSTATUS", c.request);
        EXPECT_EQ(answer.result, -1) << c.label;
        EXPECT_FALSE(answer.error.empty()) << c.label;
        if (c.message != nullptr) {
            EXPECT_EQ(answer.error, c.message) << c.label;
        }
        // The trailing "<" makes the whole escaped message match up to its closing tag, not just a
        // prefix of it.
        EXPECT_THAT(answer.output, HasSubstr("<Error>True</Error>\r\n<ErrorText>" + EscapeXml(answer.error) + "<"))
            << c.label;
    }
}

// A NULL request must give exactly the same error and output as an empty string.
TEST(Library, NullRequestIsTheEmptyText) {
    const Answer empty = Library().Call("GETSTATUS", "");
    const Answer null = CallWith(Library().Strings(), Library().Export("GETSTATUS"), nullptr);
    EXPECT_EQ(null.result, -1);
    EXPECT_FALSE(null.error.empty());
    EXPECT_EQ(null.error, empty.error);
    EXPECT_EQ(null.output, empty.output);
}

TEST(Library, UnpairedSurrogatesBecomeReplacementCharacters) {
    // Three cases: a lone high surrogate in the middle, a lone low surrogate, and a high surrogate
    // at the very end.
    for (const std::u16string& driver : {std::u16string(u"A\xD800" "B"), std::u16string(u"\xDC00"),
                                         std::u16string(u"A\xD83D")}) {
        const std::u16string request = u"<Request><Driver>" + driver + u"</Driver></Request>";
        BSTR text = Library().Strings().New(request);
        const Answer answer = CallWith(Library().Strings(), Library().Export("OPEN"), text);
        Library().Strings().free(text);
        EXPECT_EQ(answer.result, -1);
        // The regex requires the UTF-8 replacement character somewhere inside the brackets, so the
        // bad unit was replaced rather than dropped or passed through.
        EXPECT_THAT(answer.error, ::testing::MatchesRegex("Fiscal Printer Driver \\[.*\xEF\xBF\xBD.*\\] not registered\\."));
    }
}

// Reads the VmRSS line of /proc/self/status, which the kernel gives in kB. substr(6) drops
// "VmRSS:", and stoul skips the spaces and stops before " kB". Returns 0 if there is no such line.
size_t ResidentKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) return std::stoul(line.substr(6));
    }
    return 0;
}

// A leak of the request's copies would grow by well over a gigabyte here.
TEST(Library, LargeRequestsLeaveNothingBehind) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "freed memory waits in the address sanitizer's quarantine; its leak check covers this";
#endif
    const std::string request = NoHandle().insert(9, "<Blob>" + std::string(8u << 20, 'x') + "</Blob>");
    // The request string is allocated once, outside the loop, so only what the library allocates
    // per call is measured.
    BSTR text = Library().Strings().New(Utf8ToUtf16(request));
    const auto run = [&] { return CallWith(Library().Strings(), Library().Export("GETSTATUS"), text); };
    // A warm-up call, so memory the library allocates once is already in the baseline.
    run();
    const size_t before = ResidentKiB();
    for (int i = 0; i < 30; ++i) EXPECT_EQ(run().error, kNotOpened);
    // The allowance is 128 * 1024 KiB, or 128 MiB, over the 30 calls.
    EXPECT_LT(ResidentKiB(), before + 128 * 1024);
    Library().Strings().free(text);
}

// A host that unloads the library gets it unmapped (nothing pins it in
// memory), and can load it afresh.
TEST(LibraryDeathTest, UnloadUnmapsTheLibrary) {
    // In the "threadsafe" style the child starts the test program again and runs only this test,
    // so it has not inherited the parent's shared library.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            for (int round = 0; round < 2; ++round) {
                {
                    const LoadedLibrary library;
                    // Exit codes 1 and 2 show which step failed, in either round.
                    if (library.Call("GETSTATUS", NoHandle()).error != kNotOpened) std::exit(1);
                }
                // With RTLD_NOLOAD, dlopen returns non-NULL only while the library is still loaded
                // in the process.
                if (dlopen(ZN_TEST_LIBRARY, RTLD_NOW | RTLD_NOLOAD) != nullptr) std::exit(2);
            }
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

// Devices still open when the host unloads the library are destroyed then:
// their log reaches the file, closing banner included, before the code goes.
TEST(LibraryDeathTest, UnloadDestroysDevicesStillOpen) {
    {
        const LoadedLibrary probe;
        // Skips the test when this build registers no driver by this name.
        if (probe.Call("VERSION", "ZNRP_EPSFPXML_20").outputNull) GTEST_SKIP() << "no printer class registered";
    }
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child reruns this body; it finds the parent's folder in the
    // environment and leaves it to the parent.
    std::unique_ptr<TempFolder> folder;
    // Only the parent sees no variable, so only the parent creates the folder; the child inherits
    // the variable and leaves the folder to the parent to delete.
    if (std::getenv("ZN_TEST_UNLOAD_HOME") == nullptr) {
        folder = std::make_unique<TempFolder>();
        setenv("ZN_TEST_UNLOAD_HOME", folder->String().c_str(), 1);
    }
    const std::string home = std::getenv("ZN_TEST_UNLOAD_HOME");
    constexpr int kCalls = 50;
    EXPECT_EXIT(
        {
            setenv("ZNRP_HOME", home.c_str(), 1);
            {
                const LoadedLibrary library;
                // Nothing listens on port 1: every exchange fails at once,
                // and each one logs.
                const std::string connection =
                    "<Connection><Type>http</Type><URL>http://127.0.0.1:1</URL></Connection>";
                library.Call("OPEN", Request(0, "ZNRP_EPSFPXML_20", connection, "unload"));
                for (int i = 0; i < kCalls; ++i) {
                    // Handle 1, with a connection that nothing answers, so each call fails quickly
                    // but still writes a section to the log.
                    library.Call("GETSTATUS", Request(1, "ZNRP_EPSFPXML_20", connection, "unload"));
                }
            }
            std::exit(dlopen(ZN_TEST_LIBRARY, RTLD_NOW | RTLD_NOLOAD) == nullptr ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    std::string logFile;
    // Log files live under home/LogFiles/FiscalPrinter and start with the driver name and the log
    // id.
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(home) / "LogFiles/FiscalPrinter")) {
        if (entry.path().filename().string().starts_with("ZNRP_EPSFPXML_20_unload_")) logFile = entry.path().string();
    }
    ASSERT_FALSE(logFile.empty());
    const auto log = LogMessages(logFile);
    ASSERT_FALSE(log.empty());
    // The last message is the closing banner, so the device was destroyed while the library was
    // still loaded.
    EXPECT_THAT(log.back(), HasSubstr("STOP"));
    // Each GetStatus section begins with 60 dashes. The expected count is one more than the loop's
    // calls, so one section comes from the OPEN.
    EXPECT_EQ(std::count(log.begin(), log.end(), std::string(60, '-') + " GetStatus"), kCalls + 1);
}

// /proc/self/task holds one entry per thread of the process.
size_t ThreadCount() {
    return static_cast<size_t>(std::distance(std::filesystem::directory_iterator("/proc/self/task"),
                                             std::filesystem::directory_iterator()));
}

bool Mapped(const std::filesystem::path& aFile) {
    std::ifstream maps("/proc/self/maps");
    // canonical resolves symlinks and relative parts to match the path shown in the maps file. It
    // throws if the file does not exist.
    const std::string name = std::filesystem::canonical(aFile).string();
    std::string line;
    while (std::getline(maps, line)) {
        if (line.ends_with(name)) return true;
    }
    return false;
}

// Unloading the library with two devices still open joins their log
// writers: no thread of the library outlives its code, which is unmapped.
// Runs in a child process that never loaded the library before.
int UnloadTwoOpenDevices() {
    const TempFolder home;
    setenv("ZNRP_HOME", home.String().c_str(), 1);
    fpmate::Simulator printer;
    printer.Start();
    const std::string connection = "<Connection><Type>http</Type><URL>" + printer.Url() + "</URL></Connection>";
    // The emulator's server starts its worker threads on its own thread after
    // Start returns; once a worker has answered a request they all run.
    if (!httplib::Client(printer.Url()).Get("/paper")) {
        std::fprintf(stderr, "the emulator did not answer\n");
        // Exit codes 1 to 5 each name one failure, and the message on stderr gives the details.
        return 5;
    }
    const size_t baseline = ThreadCount();
    {
        const LoadedLibrary library;
        // Two devices with different log ids, so two log writers are open at the same time.
        for (const char* logId : {"till01", "till02"}) {
            const Answer open = library.Call("OPEN", Request(0, "ZNRP_EPSFPXML_20", connection, logId));
            if (open.result != 0) {
                std::fprintf(stderr, "OPEN failed: %s\n", open.error.c_str());
                return 1;
            }
        }
        // Proves the checks below can see anything at all: the library's threads and its mapping
        // must be visible while the devices are open.
        if (ThreadCount() <= baseline || !Mapped(ZN_TEST_LIBRARY)) {
            std::fprintf(stderr, "neither writer threads nor the library seen while the devices were open\n");
            return 2;
        }
    }
    // The library was unloaded when the scope above ended, so its writer threads must already have
    // been joined.
    if (ThreadCount() != baseline) {
        std::fprintf(stderr, "%zu threads after the unload, %zu before the load\n", ThreadCount(), baseline);
        return 3;
    }
    if (Mapped(ZN_TEST_LIBRARY)) {
        std::fprintf(stderr, "the library is still mapped after the unload\n");
        return 4;
    }
    return 0;
}

TEST(LibraryDeathTest, UnloadWithDevicesOpenLeavesNoThreadBehind) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Runs in a re-executed child, where the shared Library() was never loaded, so the unload
    // leaves the library with no other reference.
    EXPECT_EXIT(std::exit(UnloadTwoOpenDevices()), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace zn::testing
