/*
 * Runs cupsd as a child process with configuration written into a test-owned folder, and waits
 * until its socket accepts connections. Only then does it point this process's CUPS client calls
 * and the CUPS_SERVER variable at that socket. A failed start is not thrown; it is kept as text
 * that callers check through Failure before going on. Queue changes run the CUPS admin tools as
 * further children and wait for them. Job queries poll the scheduler through the client library.
 * Destruction stops the scheduler and restores the default server.
 */
#pragma once

// A private CUPS scheduler for one test: its own configuration, spool and
// state in a temporary folder, listening only on a Unix socket there, so it
// never meets a system cupsd. The client side of this process is pointed at
// it while it runs. Queues print into files of the same folder.

#include <cups/cups.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "io_base/test_channel.h"

namespace zn::test {

class CupsServer {
public:
    CupsServer() {
        // Gives group and others read and search access to the folder, on top of full owner
        // access, so other users can reach the files and the socket inside.
        std::filesystem::permissions(fFolder.Path(), std::filesystem::perms::owner_all |
                                                         std::filesystem::perms::group_read |
                                                         std::filesystem::perms::group_exec |
                                                         std::filesystem::perms::others_read |
                                                         std::filesystem::perms::others_exec);
        if (!std::filesystem::exists(kCupsd)) {
            fFailure = std::string(kCupsd) + " is not installed";
            return;
        }
        for (const char* dir : {"root", "spool", "cache", "state", "tmp", "logs"}) {
            std::filesystem::create_directories(fFolder.Path() / dir);
        }
        // fSocket must be set before WriteConfiguration, which writes it as the only Listen
        // address. The directories above must exist before cupsd reads that configuration.
        fSocket = (fFolder.Path() / "cups.sock").string();
        WriteConfiguration();
        fPid = Spawn({kCupsd, "-f", "-c", Path("cupsd.conf"), "-s", Path("cups-files.conf")}, Path("logs/cupsd.out"),
                     true);
        // On a failed start, the scheduler's own output and its error log both go into the failure
        // text, and Stop ends a process that is still running.
        if (!WaitUntilListening()) {
            fFailure = "cupsd did not start: " + ReadText(Path("logs/cupsd.out")) + ReadText(Path("logs/error_log"));
            Stop();
            return;
        }
        // The redirect happens only after a successful start. It covers client calls in this
        // process and children that read CUPS_SERVER.
        setenv("CUPS_SERVER", fSocket.c_str(), 1);
        cupsSetServer(fSocket.c_str());
    }

    // Stop does nothing if the scheduler never ran or has already exited. cupsSetServer(nullptr)
    // returns the client to its default server.
    ~CupsServer() {
        Stop();
        cupsSetServer(nullptr);
        unsetenv("CUPS_SERVER");
    }

    // Copies are refused because each object owns one scheduler process, which two copies would
    // both try to stop.
    CupsServer(const CupsServer&) = delete;
    CupsServer& operator=(const CupsServer&) = delete;

    // Empty when the scheduler runs.
    const std::string& Failure() const { return fFailure; }

    // A queue whose device is the file aOutput of the test folder, described
    // by aPpd; answers lpadmin's complaint, empty on success.
    std::string AddQueue(const std::string& aName, const std::string& aOutput, const std::string& aPpd) {
        const std::string ppd = Path(aName + ".ppd");
        std::ofstream(ppd, std::ios::binary) << aPpd;
        return Administer({"/usr/sbin/lpadmin", "-h", fSocket, "-p", aName, "-E", "-v", "file://" + Path(aOutput),
                           "-P", ppd});
    }

    // The queue refuses new jobs from now on; answers cupsreject's complaint.
    std::string RejectJobs(const std::string& aName) {
        return Administer({"/usr/sbin/cupsreject", "-h", fSocket, aName});
    }

    // Copied out of the CUPS job array, which is freed before WaitForJobs returns. A null title or
    // format becomes an empty string.
    struct FinishedJob {
        std::string title;
        std::string format;
        ipp_jstate_t state;
    };

    // Waits (a minute at most) until the queue has no pending job and at
    // least aCount finished ones; answers the finished jobs.
    std::vector<FinishedJob> WaitForJobs(const std::string& aQueue, int aCount) const {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        // Each round fetches active and completed jobs anew, every 50 ms. Past the deadline, the
        // current list is returned even if it is short, so callers must check its size. With
        // aCount 0, it returns as soon as nothing is pending.
        for (;;) {
            cups_job_t* active = nullptr;
            const int pending = cupsGetJobs2(CUPS_HTTP_DEFAULT, &active, aQueue.c_str(), 0, CUPS_WHICHJOBS_ACTIVE);
            cupsFreeJobs(pending, active);
            cups_job_t* done = nullptr;
            const int count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &done, aQueue.c_str(), 0, CUPS_WHICHJOBS_COMPLETED);
            std::vector<FinishedJob> finished;
            for (int i = 0; i < count; ++i) {
                finished.push_back({done[i].title != nullptr ? done[i].title : "",
                                    done[i].format != nullptr ? done[i].format : "", done[i].state});
            }
            cupsFreeJobs(count, done);
            if ((pending == 0 && count >= aCount) || std::chrono::steady_clock::now() > deadline) {
                return finished;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }

    std::string Path(const std::string& aName) const { return (fFolder.Path() / aName).string(); }

    static std::string ReadText(const std::string& aPath) {
        std::ifstream file(aPath, std::ios::binary);
        std::ostringstream text;
        text << file.rdbuf();
        return text.str();
    }

private:
    // A fixed path: the constructor checks that it exists, and execv does no PATH search.
    static constexpr const char* kCupsd = "/usr/sbin/cupsd";

    void WriteConfiguration() {
        // cupsd listens only on the socket, with browsing and the web interface off and no
        // authentication. The default policy and the root location allow every request.
        std::ofstream(Path("cupsd.conf")) << "Listen " << fSocket << "\n"
                                          << "Browsing No\n"
                                          << "BrowseLocalProtocols none\n"
                                          << "DefaultAuthType None\n"
                                          << "WebInterface No\n"
                                          << "LogLevel info\n"
                                          << "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n"
                                             "</Policy>\n"
                                          << "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n";
        // Every directory cupsd writes to lies in the test folder, while filters and data come
        // from the system install. FileDevice Yes allows the file: device URIs that AddQueue
        // creates.
        std::ofstream(Path("cups-files.conf")) << "ServerRoot " << Path("root") << "\n"
                                               << "RequestRoot " << Path("spool") << "\n"
                                               << "CacheDir " << Path("cache") << "\n"
                                               << "StateDir " << Path("state") << "\n"
                                               << "TempDir " << Path("tmp") << "\n"
                                               << "ServerBin /usr/lib/cups\n"
                                               << "DataDir /usr/share/cups\n"
                                               << "AccessLog " << Path("logs/access_log") << "\n"
                                               << "ErrorLog " << Path("logs/error_log") << "\n"
                                               << "PageLog " << Path("logs/page_log") << "\n"
                                               << "Printcap " << Path("printcap") << "\n"
                                               << "FileDevice Yes\n";
    }

    std::string Administer(const std::vector<std::string>& aArgs) {
        const std::string log = Path("logs/admin");
        // The tool runs to the end before this returns. Its log is truncated on each run, so the
        // failure text holds only this run's output. A nonzero exit or death by a signal counts as
        // failure.
        const pid_t child = Spawn(aArgs, log, false);
        int status = 0;
        waitpid(child, &status, 0);
        if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return {};
        return aArgs.front() + " failed: " + ReadText(log);
    }

    // Output and errors of the program go to aLog. With aTiedToUs the child
    // is terminated when this process dies, whatever the way.
    static pid_t Spawn(const std::vector<std::string>& aArgs, const std::string& aLog, bool aTiedToUs) {
        const pid_t child = fork();
        if (child == 0) {
            if (aTiedToUs) prctl(PR_SET_PDEATHSIG, SIGTERM);
            // Standard output and error both go to the log, and standard input reads /dev/null so
            // the child never waits for input.
            const int log = open(aLog.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(log, 1);
            dup2(log, 2);
            const int nothing = open("/dev/null", O_RDONLY);
            dup2(nothing, 0);
            std::vector<char*> argv;
            for (const auto& arg : aArgs) argv.push_back(const_cast<char*>(arg.c_str()));
            argv.push_back(nullptr);
            // If exec fails, the child exits with 127 through _exit, which skips the exit handlers
            // and buffered output copied from the parent.
            execv(argv[0], argv.data());
            _exit(127);
        }
        return child;
    }

    bool WaitUntilListening() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            // A reaped scheduler has exited, so fPid becomes -1 and Stop will not signal a pid
            // that may have been reused.
            if (waitpid(fPid, &status, WNOHANG) == fPid) {
                fPid = -1;
                return false;
            }
            if (Accepts()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    bool Accepts() const {
        const int probe = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // address is zeroed and at most sizeof(sun_path) - 1 bytes are copied, so the path stays
        // terminated; a longer path is cut.
        fSocket.copy(address.sun_path, sizeof(address.sun_path) - 1);
        const bool accepted = connect(probe, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
        close(probe);
        return accepted;
    }

    // Asks for a clean exit first and polls every 20 ms for up to 20 s, then kills and reaps. The
    // fPid check makes repeated calls harmless.
    void Stop() {
        if (fPid <= 0) return;
        kill(fPid, SIGTERM);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        int status = 0;
        while (waitpid(fPid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                kill(fPid, SIGKILL);
                waitpid(fPid, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        fPid = -1;
    }

    testing::TempFolder fFolder;
    std::string fSocket;
    pid_t fPid = -1;
    std::string fFailure;
};

}  // namespace zn::test
