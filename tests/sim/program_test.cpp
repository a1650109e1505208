/*
 * Checks the fpmate-sim executable as a separate process: its exit codes, what it writes to
 * standard output and error, and whether its options take effect. Launch forks and execs the
 * binary with both streams redirected into files of the state folder. Run waits for the child and
 * reads those files back into an Outcome. For a server left running, WaitForAddress polls the
 * output file for the listening line, and the test stops the child itself with SIGTERM.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "sim_client.h"

namespace simtest {
namespace {

// The binary is looked for in the directory of ZN_TEST_ZNFP; SetUp skips the whole fixture when it
// is absent.
std::filesystem::path Program() {
    return std::filesystem::path(ZN_TEST_ZNFP).parent_path() / "fpmate-sim";
}

std::string ReadAll(const std::string& aFile) {
    std::ifstream in(aFile);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Counts newline characters only, so a final line without a trailing newline is not counted; the
// "one line" checks therefore need exactly one terminated line.
size_t LineCount(const std::string& aText) {
    size_t lines = 0;
    for (char c : aText) lines += c == '\n' ? 1 : 0;
    return lines;
}

// exitCode stays -1 when the child did not exit normally, for example after the SIGKILL in Run.
struct Outcome {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Runs the program with its standard output and error going to files of the state folder.
class ProgramTest : public SimulatorTest {
protected:
    void SetUp() override {
        if (!std::filesystem::exists(Program())) GTEST_SKIP() << "fpmate-sim is not built";
        SimulatorTest::SetUp();
        // The state folder must exist before Launch, because the child opens its output files
        // there with O_CREAT, which does not create parent folders.
        std::filesystem::create_directories(fStateDir);
    }

    pid_t Launch(const std::vector<std::string>& aArguments) {
        // The child of a process with threads may only make system calls before exec.
        const std::string out = OutFile();
        const std::string err = ErrFile();
        const std::string program = Program().string();
        // argv points into program and aArguments, which both live until execv copies them into
        // the new image.
        std::vector<char*> argv = {const_cast<char*>(program.c_str())};
        for (const auto& argument : aArguments) argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        const pid_t pid = fork();
        if (pid != 0) return pid;
        dup2(::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), STDOUT_FILENO);
        dup2(::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), STDERR_FILENO);
        execv(program.c_str(), argv.data());
        // Reached only when execv fails; _exit skips the atexit handlers and stream flushing
        // inherited from the test process, and Run then sees 127 as the exit code.
        _exit(127);
    }

    // Runs the program to its end (it is killed after ten seconds).
    Outcome Run(const std::vector<std::string>& aArguments) {
        const pid_t pid = Launch(aArguments);
        int status = 0;
        // Polls without blocking every 20 ms, up to 500 times; the loop ends as soon as waitpid
        // reports the child, and on the last round the child is killed and reaped.
        for (int i = 0; i < 500 && waitpid(pid, &status, WNOHANG) == 0; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            if (i == 499) {
                kill(pid, SIGKILL);
                waitpid(pid, &status, 0);
            }
        }
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadAll(OutFile()), ReadAll(ErrFile())};
    }

    // The address the started program prints, empty when it prints none.
    std::string WaitForAddress() {
        // Reopens the file every round because the child may not have written or flushed the line
        // yet; 500 rounds of 20 ms give about ten seconds.
        for (int i = 0; i < 500; ++i) {
            std::ifstream in(OutFile());
            std::string line;
            const std::string prefix = "fpmate-sim listening on ";
            // rfind at position 0 is a starts-with test; what follows the prefix is returned as
            // the base URL.
            if (std::getline(in, line) && line.rfind(prefix, 0) == 0) return line.substr(prefix.size());
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return {};
    }

    std::string OutFile() const { return fStateDir + "/program.out"; }
    std::string ErrFile() const { return fStateDir + "/program.err"; }
};

TEST_F(ProgramTest, UsageErrorsExitTwoWithOneLineOnStandardError) {
    const std::vector<std::vector<std::string>> cases = {
        {"--bogus"},
        {"stray"},
        {"--port"},
        {"--port", "eighty"},
        {"--port=70000"},
        {"--mode", "XX"},
        {"--serial", "SHORT"},
        {"--serial=99MEY1234567890"},
        {"--user", "user"},
        {"--password=secret"},
        {"--verbose=yes"},
    };
    for (const auto& arguments : cases) {
        const Outcome outcome = Run(arguments);
        // Labels each failure with its first one or two arguments, e.g. "--port eighty".
        const std::string shown = arguments[0] + (arguments.size() > 1 ? " " + arguments[1] : "");
        EXPECT_EQ(outcome.exitCode, 2) << shown;
        EXPECT_EQ(LineCount(outcome.err), 1u) << shown << ": " << outcome.err;
        EXPECT_EQ(outcome.err.rfind("fpmate-sim: ", 0), 0u) << shown << ": " << outcome.err;
        EXPECT_EQ(outcome.out, "") << shown;
    }
}

TEST_F(ProgramTest, VersionAndHelpGoToStandardOutput) {
    const Outcome version = Run({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out.rfind("fpmate-sim ", 0), 0u) << version.out;
    EXPECT_EQ(LineCount(version.out), 1u);

    const Outcome help = Run({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("--opt=VALUE"), std::string::npos);
    EXPECT_NE(help.out.find("--version"), std::string::npos);
    EXPECT_EQ(help.err, "");
}

TEST_F(ProgramTest, FileErrorsGiveTheSystemsReasonAndExitOne) {
    const std::string regularFile = fStateDir + "/plain";
    // A regular file used as a parent folder makes the system report "Not a directory" for the
    // path below it.
    std::ofstream(regularFile) << "x";
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"--state-dir", regularFile + "/state"}, "Not a directory"},
        {{"--paper=" + fStateDir + "/missing/paper.txt"}, "No such file or directory"},
    };
    for (const auto& [arguments, reason] : cases) {
        const Outcome outcome = Run(arguments);
        EXPECT_EQ(outcome.exitCode, 1) << arguments[0];
        EXPECT_NE(outcome.err.find(reason), std::string::npos) << outcome.err;
        EXPECT_EQ(LineCount(outcome.err), 1u) << outcome.err;
    }
}

TEST_F(ProgramTest, BusyPortIsRefusedWithExitOne) {
    // The fixture's simulator already listens on this port, so the program's bind must fail.
    const Outcome outcome = Run({"--port", std::to_string(fSim->Port())});
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_EQ(outcome.out, "");
    EXPECT_NE(outcome.err.find("Address already in use"), std::string::npos) << outcome.err;
}

TEST_F(ProgramTest, OptionsTakeTheirValueAfterAnEqualsSign) {
    // Port 0 lets the program pick a free port, which is why the address has to be read from its
    // output.
    const pid_t pid = Launch({"--port=0", "--serial=99IEB000042", "--mode=MF", "--user=user", "--password=secret",
                              "--state-dir=" + fStateDir + "/program"});
    const std::string url = WaitForAddress();
    ASSERT_FALSE(url.empty()) << ReadAll(ErrFile());
    HttpOptions credentials;
    credentials.user = "user";
    credentials.password = "secret";
    // The request uses HTTP digest with the same user and password given to the program.
    credentials.digest = true;
    const FpAnswer serial = ParseAnswer(Http("POST", url + "/cgi-bin/fpmate.cgi?devid=local_printer",
                                             Envelope(DirectIoBody("3217", "01")), credentials));
    EXPECT_EQ(serial.Info("responseData"), "01000042EB99");
    // SIGTERM must end the program with exit code 0, which the next lines check.
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace
}  // namespace simtest
