// znfp, the reference host: exit codes, streams, files and standard input.

#include <fcntl.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "exports/host.h"
#include "io_base/test_channel.h"

namespace zn::testing {
namespace {

using ::testing::HasSubstr;

// Result of one run of the child. exitCode stays -1 when the child did not end through exit, for
// example when a signal killed it. out and err hold every byte the child wrote to descriptors 1
// and 2.
struct Outcome {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Opens the file in binary mode, so carriage returns and line breaks reach the comparisons exactly
// as the host wrote them.
std::string ReadFile(const std::filesystem::path& aPath) {
    std::ifstream file(aPath, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

class Znfp : public ::testing::Test {
protected:
    // znfp with aArgs, aInput on its standard input.
    Outcome Start(const std::vector<std::string>& aArgs, const std::string& aInput = "") {
        // The three files sit at fixed names in the fixture's folder, and each call overwrites
        // them, so a test that calls Start twice only ever sees the latest run.
        const auto in = fFolder.Path() / "stdin";
        const auto out = fFolder.Path() / "stdout";
        const auto err = fFolder.Path() / "stderr";
        // The temporary stream is destroyed at the end of this statement, which flushes the whole
        // input before fork, so the child reads the complete text from its standard input.
        std::ofstream(in, std::ios::binary) << aInput;
        const pid_t child = fork();
        // In the child, descriptors 0, 1 and 2 are replaced before exec. The host's streams then
        // land in the files that ReadFile reads after waitpid.
        if (child == 0) {
            dup2(open(in.c_str(), O_RDONLY), 0);
            dup2(open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 1);
            dup2(open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 2);
            // argv[0] is the binary's own path, the arguments follow in order, and a terminating
            // nullptr ends the list as execv requires.
            std::vector<char*> argv{const_cast<char*>(ZN_TEST_ZNFP)};
            for (const auto& arg : aArgs) argv.push_back(const_cast<char*>(arg.c_str()));
            argv.push_back(nullptr);
            execv(ZN_TEST_ZNFP, argv.data());
            // Reached only when execv returns. _exit leaves without running the test process's
            // exit handlers, which the fork inherited.
            _exit(127);
        }
        int status = 0;
        // The parent waits for the child to end before reading, so both output files are complete.
        waitpid(child, &status, 0);
        // Example: the host calls exit(1), giving {1, out, err}; a child killed by a signal gives
        // {-1, out, err}.
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadFile(out), ReadFile(err)};
    }

    // Writes the request under one fixed name and returns its path, to be passed as the FILE
    // argument; a second call overwrites it.
    std::string WriteRequest(const std::string& aText) {
        const auto path = fFolder.Path() / "request.xml";
        std::ofstream(path, std::ios::binary) << aText;
        return path.string();
    }

    TempFolder fFolder;
};

// The exact standard output of the failed export: its closing fields with CRLF breaks and no break
// after the last field, because the output here is a file and not a terminal.
const std::string kNotOpenedTail =
    "<Error>True</Error>\r\n<ErrorText>Fiscal Printer has not previously opened</ErrorText>\r\n"
    "<LogFileName></LogFileName>";

TEST_F(Znfp, FailedExportPrintsFragmentAndErrorAndExits1) {
    // No OPEN comes before this call, so every argument form must report the not-opened error.
    const std::string request = Request(0, "ZNRP_EPSFPXML_20", "<Display/>");
    // Forms covered: a named file, "-" and no file at all (both read standard input), --lib
    // before, after and joined by "=", and "--" ending the options. Each run also gets the request
    // on standard input.
    for (const auto& args : {std::vector<std::string>{"DISPLAY", WriteRequest(request)},
                             std::vector<std::string>{"DISPLAY", "-"}, std::vector<std::string>{"DISPLAY"},
                             std::vector<std::string>{"--lib", ZN_TEST_LIBRARY, "DISPLAY", "-"},
                             std::vector<std::string>{"DISPLAY", "-", "--lib", ZN_TEST_LIBRARY},
                             std::vector<std::string>{"--lib=" ZN_TEST_LIBRARY, "DISPLAY", "-"},
                             std::vector<std::string>{"--", "DISPLAY", "-"}}) {
        const Outcome run = Start(args, request);
        // args.back() names the form that failed in the message.
        EXPECT_EQ(run.exitCode, 1) << args.back();
        EXPECT_EQ(run.out, kNotOpenedTail);
        EXPECT_EQ(run.err, "Fiscal Printer has not previously opened");
    }
}

TEST_F(Znfp, TextsTravelAsUtf8BothWays) {
    // The request holds escaped entities and non-ASCII bytes. Standard error must show the decoded
    // text, and standard output the same text escaped again.
    const Outcome run = Start({"OPEN", "-"}, Request(0, "Stampante \xE2\x82\xAC &amp; &lt;co&gt;"));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "Fiscal Printer Driver [Stampante \xE2\x82\xAC & <co>] not registered.");
    EXPECT_THAT(run.out,
                HasSubstr("<ErrorText>Fiscal Printer Driver [Stampante \xE2\x82\xAC &amp; &lt;co&gt;] not registered."
                          "</ErrorText>"));
}

TEST_F(Znfp, VersionAlwaysExits0) {
    // VERSION with an unknown driver name still exits 0 and prints nothing on either stream.
    const Outcome run = Start({"VERSION", "NOPE"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");

    const Outcome printer = Start({"VERSION", "ZNRP_EPSFPXML_20"});
    EXPECT_EQ(printer.exitCode, 0);
    EXPECT_EQ(printer.err, "");
    // The known driver may answer with an empty version text, so only a non-empty answer is
    // checked.
    if (!printer.out.empty()) {
        EXPECT_THAT(printer.out, ::testing::StartsWith("Version 2.14 - "));
    }
}

TEST_F(Znfp, MalformedRequestIsTheLibrarysAnswer) {
    // A truncated request still reaches the library, which answers it with exit 1 and an
    // ErrorText. Usage errors exit 2 instead.
    const Outcome run = Start({"GETSTATUS", "-"}, "<Request><Handle>");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_FALSE(run.err.empty());
    EXPECT_THAT(run.out, HasSubstr("<ErrorText>"));
}

// Each case is an argument or loading error: exit 2, an empty standard output, and one line on
// standard error starting with "znfp: ". The directory case checks only the message's end, since
// the path comes first. libc.so.6 loads but lacks the entry point.
TEST_F(Znfp, UsageAndLoadErrorsExit2) {
    const struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{}, "wrong number of arguments"},
        {{"GETSTATUS", "a", "b"}, "wrong number of arguments"},
        {{"VERSION"}, "VERSION needs a driver NAME"},
        {{"getstatus", "-"}, "unknown export getstatus"},
        {{"SysFreeString", "-"}, "unknown export SysFreeString"},
        {{"GETSTATUS", "-", "--lib"}, "--lib needs a PATH"},
        {{"GETSTATUS", (std::filesystem::temp_directory_path() / "zn-no-such-file").string()},
         "cannot read " + (std::filesystem::temp_directory_path() / "zn-no-such-file").string() +
             ": No such file or directory"},
        {{"GETSTATUS", std::filesystem::temp_directory_path().string()}, ": Is a directory"},
        {{"--lib", "/nonexistent/libZNRP_EPSFPXML_20.so", "VERSION", "X"}, "cannot load library"},
        {{"--lib", "libc.so.6", "VERSION", "X"}, "does not export"},
        {{"--lib=", "VERSION", "X"}, "--lib needs a PATH"},
        {{"--verbose", "GETSTATUS", "-"}, "unknown option --verbose"},
        {{"GETSTATUS", "-x"}, "unknown option -x"},
        {{"--session=yes"}, "--session takes no value"},
        {{"--version=2"}, "--version takes no value"},
        {{"--", "--version"}, "unknown export --version"},
        {{"--session", "GETSTATUS"}, "--session takes its commands from standard input"},
    };
    for (const auto& c : cases) {
        const Outcome run = Start(c.args);
        EXPECT_EQ(run.exitCode, 2) << c.message;
        EXPECT_EQ(run.out, "") << c.message;
        EXPECT_THAT(run.err, HasSubstr(c.message));
        // Exactly one '\n' means the message is a single line that ends with its break.
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << "one line: " << run.err;
        EXPECT_THAT(run.err, ::testing::StartsWith("znfp: "));
    }
}

// Both --help and --version write to standard output and exit 0, leaving standard error empty.
TEST_F(Znfp, HelpAndVersionGoToStandardOutput) {
    const Outcome help = Start({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_THAT(help.out, HasSubstr("Usage: znfp [--lib PATH] EXPORT [FILE|-]"));
    EXPECT_THAT(help.out, HasSubstr("On a\nterminal a text that does not end with a line break gets one"));
    EXPECT_EQ(help.err, "");

    // With --lib, the version text names the host first, then the library path followed by its
    // version.
    const Outcome version = Start({"--version", "--lib", ZN_TEST_LIBRARY});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_THAT(version.out, ::testing::StartsWith("znfp, the command-line host of ZNRP_EPSFPXML_20\n"));
    EXPECT_THAT(version.out, HasSubstr(std::string(ZN_TEST_LIBRARY) + ": Version "));
    EXPECT_EQ(version.err, "");
}

// On a terminal both texts end with a line break; the terminal shows it as
// carriage return and line feed.
TEST_F(Znfp, ATerminalGetsTheTextsOnLinesOfTheirOwn) {
    const std::string request = WriteRequest(Request(0, "ZNRP_EPSFPXML_20", "<Display/>"));
    int terminal = -1;
    // forkpty makes a pseudo-terminal the child's standard input, output and error. The parent
    // reads everything the child shows through `terminal`.
    const pid_t child = forkpty(&terminal, nullptr, nullptr, nullptr);
    ASSERT_GE(child, 0);
    if (child == 0) {
        execl(ZN_TEST_ZNFP, ZN_TEST_ZNFP, "DISPLAY", request.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    std::string shown;
    char buffer[4096];
    // The loop ends when read returns 0 or -1; on Linux the master side returns -1 once the
    // child's side is closed.
    for (ssize_t got; (got = read(terminal, buffer, sizeof buffer)) > 0;) shown.append(buffer, static_cast<size_t>(got));
    close(terminal);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_EQ(WEXITSTATUS(status), 1);
    // Both streams share the terminal, so the fragment comes first, then the error text, each
    // followed by the break the host added.
    EXPECT_THAT(shown, ::testing::EndsWith("<LogFileName></LogFileName>\r\nFiscal Printer has not previously opened\r\n"));
}

}  // namespace
}  // namespace zn::testing
