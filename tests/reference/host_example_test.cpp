// The README's host example, built as C99 and as C++ with znrp_utf8.h, sells
// on the emulator; the helper's conversions round-trip through the library.

#include <sys/wait.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "exports/host.h"
#include "io_base/test_channel.h"
#include "reference/reference_support.h"
#include "tools/fpmate-sim/simulator.h"
#include "znrp/znrp_utf8.h"

namespace zn::testing {
namespace {

using ::testing::HasSubstr;

// The fenced block of README.md that starts with the "/* host.c" line.
std::string ReadmeHostExample() {
    const std::string readme = ReadText(SourcePath("README.md"));
    const size_t start = readme.find("```c\n/* host.c");
    if (start == std::string::npos) return {};
    const size_t body = start + 5;
    const size_t end = readme.find("\n```\n", body);
    // Ends after the block's last line break, so the closing fence is left out. Without a closing
    // fence the result is empty, which the first test rejects.
    return end == std::string::npos ? std::string() : readme.substr(body, end + 1 - body);
}

// The exit code is -1 when the command did not exit normally; out holds stdout and stderr
// together.
struct Outcome {
    int exitCode = -1;
    std::string out;
};

// Runs aCommand through the shell with both streams redirected to aOutput, then reads that file
// back.
Outcome Shell(const std::string& aCommand, const std::filesystem::path& aOutput) {
    const int status = std::system((aCommand + " >" + aOutput.string() + " 2>&1").c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadText(aOutput)};
}

class HostExample : public ::testing::Test {
protected:
    void SetUp() override {
        // Each test gets its own ZNRP_HOME, which also holds the source, the programs and their
        // output.
        setenv("ZNRP_HOME", fFolder.String().c_str(), 1);
        fSim = std::make_unique<fpmate::Simulator>();
        fSim->Start();
    }
    void TearDown() override {
        fSim.reset();
        unsetenv("ZNRP_HOME");
    }

    // Compiles host.c with aCompiler and aFlags into aProgram.
    Outcome Compile(const std::string& aCompiler, const std::string& aFlags, const std::string& aProgram) {
        const auto source = fFolder.Path() / "host.c";
        // The README block is written out again on every compile.
        std::ofstream(source, std::ios::binary) << ReadmeHostExample();
        // With -Werror and -pedantic, the example must compile cleanly under the given standard;
        // -ldl links the dynamic loading library.
        return Shell(aCompiler + " " + aFlags + " " + ZN_TEST_HOST_FLAGS + " -Wall -Wextra -Werror -pedantic -I " +
                         SourcePath("include").string() +
                         " " + source.string() + " -ldl -o " + (fFolder.Path() / aProgram).string(),
                     fFolder.Path() / "compiler.out");
    }

    Outcome Sell(const std::string& aProgram) {
        // The host gets two arguments, the library path and the emulator's URL; its output goes to
        // <program>.out.
        return Shell((fFolder.Path() / aProgram).string() + " " + ZN_TEST_LIBRARY + " " + fSim->Url(),
                     fFolder.Path() / (aProgram + ".out"));
    }

    TempFolder fFolder;
    std::unique_ptr<fpmate::Simulator> fSim;
};

TEST_F(HostExample, SellsWhenBuiltAsCAndAsCpp) {
    ASSERT_FALSE(ReadmeHostExample().empty()) << "README.md has no host.c block";
    const struct {
        const char* compiler;
        const char* flags;
        const char* program;
    } builds[] = {{ZN_TEST_CC, "-std=c99", "host_c"}, {ZN_TEST_CXX, "-x c++ -std=c++17", "host_cpp"}};
    int sales = 0;
    for (const auto& build : builds) {
        const Outcome compiled = Compile(build.compiler, build.flags, build.program);
        ASSERT_EQ(compiled.exitCode, 0) << compiled.out;
        const Outcome run = Sell(build.program);
        EXPECT_EQ(run.exitCode, 0) << run.out;
        EXPECT_THAT(run.out, HasSubstr("OPEN: 0"));
        EXPECT_THAT(run.out, HasSubstr("PRINTFR: 0"));
        EXPECT_THAT(run.out, HasSubstr("CLOSE: 0"));
        // Each build adds one receipt to the journal: one after the first build, two after the
        // second.
        EXPECT_EQ(fSim->Journal().size(), static_cast<size_t>(++sales)) << build.program;
    }
    EXPECT_THAT(fSim->PaperText(), HasSubstr("CAFFE"));
}

TEST_F(HostExample, AnUnreachablePrinterFailsTheHost) {
    ASSERT_EQ(Compile(ZN_TEST_CC, "-std=c99", "host_c").exitCode, 0);
    // The printer URL points at port 9 on loopback instead of the emulator. The host must exit
    // with 1 and the emulator must journal nothing.
    const Outcome run = Shell((fFolder.Path() / "host_c").string() + " " + ZN_TEST_LIBRARY + " http://127.0.0.1:9",
                          fFolder.Path() / "host_c.out");
    EXPECT_EQ(run.exitCode, 1) << run.out;
    EXPECT_THAT(run.out, HasSubstr("PRINTFR: -1"));
    EXPECT_EQ(fSim->Journal().size(), 0u);
}

class Utf8Helper : public ::testing::Test {
protected:
    // A failed load reports the helper's error text.
    void SetUp() override { ASSERT_EQ(znrp_load(&fLib, ZN_TEST_LIBRARY), 0) << fLib.error; }
    void TearDown() override { znrp_unload(&fLib); }

    ZnrpLibrary fLib;
};

TEST_F(Utf8Helper, ConvertsLikeTheLibrary) {
    const struct {
        std::string utf8;
        std::u16string units;
        std::string back;
    } cases[] = {
        {"", u"", ""},
        {"CAFFE' \xE2\x82\xAC 1,20", u"CAFFE' \u20AC 1,20", "CAFFE' \xE2\x82\xAC 1,20"},
        {"\xC3\xA8 \xF0\x9F\x98\x80", u"\u00E8 \U0001F600", "\xC3\xA8 \xF0\x9F\x98\x80"},
        {"a\xFFz", u"a\uFFFDz", "a\xEF\xBF\xBDz"},                    // stray byte
        {"\xC0\xAF", u"\uFFFD\uFFFD", "\xEF\xBF\xBD\xEF\xBF\xBD"},     // overlong
        {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate
        {"x\xE2\x82", u"x\uFFFD\uFFFD", "x\xEF\xBF\xBD\xEF\xBF\xBD"},  // cut short
    };
    for (const auto& c : cases) {
        // Each case goes from UTF-8 to a BSTR through the helper, checks the units against the
        // library's own Utf8ToUtf16, and converts back. Malformed input must yield exactly the
        // replacement characters listed. The UTF-8 result is freed with free, the BSTR through the
        // library.
        BSTR text = znrp_to_bstr(&fLib, c.utf8.c_str());
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(std::u16string(text, fLib.length(text)), c.units) << c.utf8;
        EXPECT_EQ(Utf8ToUtf16(c.utf8), c.units) << "the library's own conversion differs for " << c.utf8;
        char* utf8 = znrp_from_bstr(&fLib, text);
        EXPECT_EQ(std::string(utf8), c.back);
        std::free(utf8);
        fLib.release(text);
    }
}

TEST_F(Utf8Helper, UnpairedSurrogatesLeaveAsReplacement) {
    // An unpaired lead surrogate and an unpaired trail surrogate each become one replacement
    // character.
    const char16_t units[] = {u'a', 0xD800, u'b', 0xDC00};
    BSTR text = fLib.alloc(units, 4);
    char* utf8 = znrp_from_bstr(&fLib, text);
    EXPECT_EQ(std::string(utf8), "a\xEF\xBF\xBD" "b\xEF\xBF\xBD");
    std::free(utf8);
    fLib.release(text);
    // A null BSTR converts to an empty string, not to null.
    char* empty = znrp_from_bstr(&fLib, nullptr);
    EXPECT_EQ(std::string(empty), "");
    std::free(empty);
}

TEST_F(Utf8Helper, CallsAnExportOrSaysWhyNot) {
    ZnrpAnswer answer;
    // znrp_call returns 0 because the export ran; the export's own result is -1 since nothing was
    // opened.
    ASSERT_EQ(znrp_call(&fLib, "GETSTATUS", Request(0, "ZNRP_EPSFPXML_20").c_str(), &answer), 0);
    EXPECT_EQ(answer.result, -1);
    EXPECT_STREQ(answer.error, "Fiscal Printer has not previously opened");
    EXPECT_THAT(answer.output, HasSubstr("<Error>True</Error>"));
    znrp_answer_free(&answer);

    // VERSION with the body NOPE answers 0 and leaves output and error empty.
    ASSERT_EQ(znrp_call(&fLib, "VERSION", "NOPE", &answer), 0);
    EXPECT_EQ(answer.result, 0);
    EXPECT_STREQ(answer.output, "");
    EXPECT_STREQ(answer.error, "");
    znrp_answer_free(&answer);

    // For an unknown export, znrp_call itself returns -1, sets the library error and leaves
    // answer.output null.
    EXPECT_EQ(znrp_call(&fLib, "NOSUCHEXPORT", "", &answer), -1);
    EXPECT_STREQ(fLib.error, "the library does not export NOSUCHEXPORT");
    EXPECT_EQ(answer.output, nullptr);

    ZnrpLibrary missing;
    // A path that cannot be loaded returns -1 and names the path in the error.
    EXPECT_EQ(znrp_load(&missing, "/nonexistent/libZNRP_EPSFPXML_20.so"), -1);
    EXPECT_STREQ(missing.error, "cannot load /nonexistent/libZNRP_EPSFPXML_20.so");
}

}  // namespace
}  // namespace zn::testing
