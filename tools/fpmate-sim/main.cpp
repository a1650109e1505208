// fpmate-sim: a virtual RT fiscal printer serving the fpmate protocol over HTTP.
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <string>

#include "tools/fpmate-sim/simulator.h"

namespace {

void Usage(std::ostream& aOut) {
    aOut << "Usage: fpmate-sim [options]\n"
            "  --port N          port to listen on (0, the default: any free port)\n"
            "  --host ADDRESS    address to listen on (default 127.0.0.1)\n"
            "  --serial SERIAL   printer serial number, 11 characters (default 99MEY123456)\n"
            "  --mode RT|MF      fiscal mode (default RT)\n"
            "  --state-dir DIR   keep the printer's state, paper roll and RT data files in DIR\n"
            "  --user USER       require HTTP digest authentication with this user\n"
            "  --password PASS   and this password\n"
            "  --paper FILE      append every printed document to FILE\n"
            "  --verbose         log every request on standard error\n"
            "Pages: /paper (paper roll), /www/dati-rt/ (RT data files); faults: POST /sim/fault\n";
}

}  // namespace

int main(int argc, char** argv) {
    fpmate::SimulatorOptions options;
    bool verbose = false;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        const auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::cerr << "fpmate-sim: " << option << " needs a value\n";
                std::exit(2);
            }
            return argv[++i];
        };
        if (option == "--port") {
            const std::string text = value();
            char* end = nullptr;
            const long port = std::strtol(text.c_str(), &end, 10);
            if (text.empty() || *end != '\0' || port < 0 || port > 65535) {
                std::cerr << "fpmate-sim: --port must be a number from 0 to 65535\n";
                return 2;
            }
            options.port = static_cast<int>(port);
        } else if (option == "--host") {
            options.host = value();
        } else if (option == "--serial") {
            options.serial = value();
        } else if (option == "--mode") {
            const std::string mode = value();
            if (mode != "RT" && mode != "MF") {
                std::cerr << "fpmate-sim: --mode must be RT or MF\n";
                return 2;
            }
            options.mode = mode == "RT" ? fpmate::FiscalMode::RT : fpmate::FiscalMode::MF;
        } else if (option == "--state-dir") {
            options.stateDir = value();
        } else if (option == "--user") {
            options.user = value();
        } else if (option == "--password") {
            options.password = value();
        } else if (option == "--paper") {
            options.paperFile = value();
        } else if (option == "--verbose") {
            verbose = true;
        } else if (option == "--help" || option == "-h") {
            Usage(std::cout);
            return 0;
        } else {
            std::cerr << "fpmate-sim: unknown option " << option << "\n";
            Usage(std::cerr);
            return 2;
        }
    }
    if (verbose) {
        auto logMutex = std::make_shared<std::mutex>();
        options.log = [logMutex](const std::string& aLine) {
            std::lock_guard<std::mutex> lock(*logMutex);
            std::cerr << "fpmate-sim: " << aLine << std::endl;
        };
    }

    // The server threads inherit the blocked signals; the main thread waits for them.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    try {
        fpmate::Simulator simulator(options);
        simulator.Start();
        std::cout << "fpmate-sim listening on " << simulator.Url() << std::endl;
        int received = 0;
        sigwait(&signals, &received);
        simulator.Stop();
    } catch (const std::exception& error) {
        std::cerr << "fpmate-sim: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
