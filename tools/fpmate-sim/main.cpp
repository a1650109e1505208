// fpmate-sim: a virtual RT fiscal printer serving the fpmate protocol over HTTP.
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <string>
#include <vector>

#include "tools/fpmate-sim/printer.h"
#include "tools/fpmate-sim/printer_core.h"
#include "tools/fpmate-sim/simulator.h"

namespace {

// These match the exit statuses promised in the usage text; success returns 0 directly.
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

void Usage(std::ostream& aOut) {
    aOut << "Usage: fpmate-sim [options]\n"
            "A virtual RT fiscal printer answering the fpmate protocol over HTTP.\n"
            "\n"
            "  --port N          port to listen on (0, the default: any free port)\n"
            "  --host ADDRESS    address to listen on (default 127.0.0.1)\n"
            "  --serial SERIAL   printer serial number, 11 characters (default 99MEY123456)\n"
            "  --mode RT|MF      fiscal mode (default RT)\n"
            "  --state-dir DIR   keep the printer's state, paper roll and RT data files in DIR\n"
            "  --user USER       require HTTP digest authentication with this user\n"
            "  --password PASS   and this password (both or neither)\n"
            "  --paper FILE      append every printed document to FILE\n"
            "  --verbose         log every request on standard error\n"
            "  --help            show this text and exit\n"
            "  --version         show the version and exit\n"
            "Options take their value as --opt VALUE or --opt=VALUE.\n"
            "\n"
            "Pages: /paper (paper roll), /www/dati-rt/ (RT data files); faults: POST /sim/fault.\n"
            "Exit status: 0 when stopped by SIGINT or SIGTERM, 1 when it cannot start\n"
            "(busy port, unusable state folder or paper file), 2 on a usage error.\n";
}

// A usage error: reported on one line, exit status 2.
struct UsageError {
    std::string message;
};

struct Command {
    fpmate::SimulatorOptions options;
    bool verbose = false;
    bool help = false;
    bool version = false;
};

// Options listed here consume a value, taken after '=' or from the next argument; every other name
// is treated as a flag by ApplyFlag.
const std::vector<std::string>& OptionsWithValue() {
    static const std::vector<std::string> names = {"--port", "--host",     "--serial", "--mode",
                                                   "--state-dir", "--user", "--password", "--paper"};
    return names;
}

bool TakesValue(const std::string& aName) {
    for (const auto& name : OptionsWithValue()) {
        if (name == aName) return true;
    }
    return false;
}

int PortOf(const std::string& aText) {
    char* end = nullptr;
    const long port = std::strtol(aText.c_str(), &end, 10);
    // The empty check is needed because strtol leaves end at the start of an empty string, which
    // would pass the end test; "80x" fails the end test and "-1" or "70000" the range test, while
    // leading whitespace or a '+' sign are accepted by strtol.
    if (aText.empty() || *end != '\0' || port < 0 || port > 65535) {
        throw UsageError{"--port must be a number from 0 to 65535"};
    }
    return static_cast<int>(port);
}

fpmate::FiscalMode ModeOf(const std::string& aText) {
    if (aText == "RT") return fpmate::FiscalMode::RT;
    if (aText == "MF") return fpmate::FiscalMode::MF;
    throw UsageError{"--mode must be RT or MF"};
}

std::string SerialOf(const std::string& aText) {
    try {
        // A rejected serial becomes a usage error, so it exits with status 2 instead of failing
        // later at startup.
        fpmate::ValidateSerial(aText);
    } catch (const fpmate::SimError& error) {
        throw UsageError{std::string("--serial: ") + error.what()};
    }
    return aText;
}

void Apply(Command& aCommand, const std::string& aName, const std::string& aValue) {
    // The names are distinct, so at most one branch runs; a repeated option simply overwrites the
    // earlier value.
    fpmate::SimulatorOptions& options = aCommand.options;
    if (aName == "--port") options.port = PortOf(aValue);
    if (aName == "--host") options.host = aValue;
    if (aName == "--serial") options.serial = SerialOf(aValue);
    if (aName == "--mode") options.mode = ModeOf(aValue);
    if (aName == "--state-dir") options.stateDir = aValue;
    if (aName == "--user") options.user = aValue;
    if (aName == "--password") options.password = aValue;
    if (aName == "--paper") options.paperFile = aValue;
}

void ApplyFlag(Command& aCommand, const std::string& aName) {
    if (aName == "--verbose") {
        aCommand.verbose = true;
    } else if (aName == "--help" || aName == "-h") {
        aCommand.help = true;
    } else if (aName == "--version") {
        aCommand.version = true;
    } else {
        throw UsageError{"unknown option " + aName + " (see --help)"};
    }
}

void RequireCredentialPair(const fpmate::SimulatorOptions& aOptions) {
    if (!aOptions.user.empty() && aOptions.password.empty()) throw UsageError{"--user requires --password"};
    if (aOptions.user.empty() && !aOptions.password.empty()) throw UsageError{"--password requires --user"};
}

Command ParseCommand(int argc, char** argv) {
    Command command;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        // The name ends at the first '=', so "--host=a=b" gives the value "a=b" and "--verbose=1"
        // is rejected as taking no value.
        const size_t equals = argument.find('=');
        const std::string name = argument.substr(0, equals);
        if (!TakesValue(name)) {
            if (equals != std::string::npos) throw UsageError{name + " takes no value"};
            ApplyFlag(command, name);
            continue;
        }
        if (equals != std::string::npos) {
            Apply(command, name, argument.substr(equals + 1));
        } else if (i + 1 < argc) {
            // The next argument is taken as the value whatever it looks like, so "--user
            // --verbose" sets the user to "--verbose".
            Apply(command, name, argv[++i]);
        } else {
            throw UsageError{name + " needs a value"};
        }
    }
    // Checked only after every argument is read, so --user and --password may come in either
    // order.
    RequireCredentialPair(command.options);
    return command;
}

void LogToStandardError(fpmate::SimulatorOptions& aOptions) {
    // The mutex lives in a shared_ptr captured by the lambda, so every copy of the log function
    // locks the same one and lines written from several server threads do not interleave.
    auto logMutex = std::make_shared<std::mutex>();
    aOptions.log = [logMutex](const std::string& aLine) {
        std::lock_guard<std::mutex> lock(*logMutex);
        std::cerr << "fpmate-sim: " << aLine << std::endl;
    };
}

// Serves until SIGINT or SIGTERM.
int Serve(const fpmate::SimulatorOptions& aOptions) {
    // The server threads inherit the blocked signals; the main thread waits for them.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    // The mask is set before the Simulator is built so the threads it starts inherit it, leaving
    // sigwait in this thread as the only receiver of SIGINT and SIGTERM.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    // Ignoring SIGPIPE keeps a write to a client that already closed its connection from ending
    // the process.
    std::signal(SIGPIPE, SIG_IGN);
    try {
        fpmate::Simulator simulator(aOptions);
        simulator.Start();
        std::cout << "fpmate-sim listening on " << simulator.Url() << std::endl;
        int received = 0;
        sigwait(&signals, &received);
        simulator.Stop();
    } catch (const std::exception& error) {
        // Failures while constructing or starting the simulator, such as a busy port, end here
        // with status 1.
        std::cerr << "fpmate-sim: " << error.what() << "\n";
        return kExitFailure;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    Command command;
    try {
        // Parsing finishes before help or version is looked at, so "--help --bogus" is still a
        // usage error.
        command = ParseCommand(argc, argv);
    } catch (const UsageError& error) {
        std::cerr << "fpmate-sim: " << error.message << "\n";
        return kExitUsage;
    }
    // Help wins when both --help and --version are given.
    if (command.help) {
        Usage(std::cout);
        return 0;
    }
    if (command.version) {
        std::cout << "fpmate-sim " << FPMATE_SIM_VERSION << " (printer firmware " << fpmate::FirmwareRelease() << ")\n";
        return 0;
    }
    if (command.verbose) LogToStandardError(command.options);
    return Serve(command.options);
}
