// znfp: a command-line point-of-sale host. It loads the driver library at run
// time (dlopen, LoadLibraryW), as a host does, calls one export and prints
// what it answered.
//
//   znfp [--lib PATH] EXPORT [FILE|-]   request from FILE or standard input
//   znfp [--lib PATH] VERSION NAME      version text of a driver
//   znfp [--lib PATH] --session         many calls on one loaded library
//
// The output fragment goes to standard output and the error text to standard
// error, both UTF-8 and exactly as answered; only a terminal gets a line
// break after a text that lacks one, so that the prompt starts on its own
// line. Exit code: 0 when the export answered 0, 1 when it answered -1, 2 on
// usage, file or load errors, which are one line on standard error.
//
// A session keeps the library, and so the devices it opened, loaded between
// calls. It reads one command per line from standard input ("EXPORT FILE" or
// "VERSION NAME") and answers each on standard output with the fragment, a
// line break, "-- error: " with the error text and "-- result: " with the
// export's result (2 for a command it could not run), each on its own line.

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "host_library.h"
#include "types/unicode.h"

namespace {

constexpr int kExitUsage = 2;
constexpr const char* kDriverName = "ZNRP_EPSFPXML_20";

constexpr std::array<std::string_view, 21> kRequestExports = {
    "PRINTFR", "REPRINTFR", "PRINTXR", "PRINTZR", "PRINTNFR", "DISPLAY", "OPENDR",
    "GETDRSTATUS", "GETSTATUS", "SET", "SETDATETIME", "OPEN", "CLOSE", "EJREPORT",
    "GETVATTABLE", "SETVATTABLE", "GETDEPTTABLE", "SETDEPTTABLE", "PAY",
    "GETLOTTERYRCPTSTATUS", "GETEJFILES"};

using ExportFunction = int16_t(ZN_STDCALL*)(BSTR, BSTR*, BSTR*);

// Wrong command line: the message is followed by the usage text.
class UsageError : public std::runtime_error {
    using std::runtime_error::runtime_error;
};

void PrintUsage(std::ostream& aOut) {
    aOut << "Usage: znfp [--lib PATH] EXPORT [FILE|-]\n"
            "  or:  znfp [--lib PATH] VERSION NAME\n"
            "  or:  znfp [--lib PATH] --session\n"
            "\n"
            "Loads the driver library, calls EXPORT with the request of FILE (standard\n"
            "input for - or no FILE) and prints the answer's fragment on standard output\n"
            "and its error text on standard error, UTF-8 and exactly as answered. On a\n"
            "terminal a text that does not end with a line break gets one; piped or\n"
            "redirected, nothing is added, so scripts see the library's own texts.\n"
            "\n"
            "Options (--opt VALUE or --opt=VALUE):\n"
            "  --lib PATH   the library to load (default: ../lib/libZNRP_EPSFPXML_20.so\n"
            "               beside the znfp program, else libZNRP_EPSFPXML_20.so from\n"
            "               the loader's search path)\n"
            "  --session    read commands \"EXPORT FILE\" or \"VERSION NAME\", one per line,\n"
            "               from standard input and answer each with the fragment and the\n"
            "               lines \"-- error: TEXT\" and \"-- result: N\"; the library and its\n"
            "               open devices stay loaded between them\n"
            "  --version    print znfp's and the library's versions\n"
            "  --help       print this text\n"
            "\n"
            "Exit status: 0 when the export answered 0, 1 when it answered -1, 2 on a\n"
            "usage, file or library error.\n"
            "\n"
            "EXPORT is one of:";
    for (std::string_view name : kRequestExports) aOut << ' ' << name;
    aOut << "\n";
}

std::string ReadRequest(const std::string& aSource) {
    if (aSource == "-") {
        std::ostringstream text;
        text << std::cin.rdbuf();
        return text.str();
    }
    std::FILE* file = std::fopen(aSource.c_str(), "rb");
    if (file == nullptr) throw HostError("cannot read " + aSource + ": " + std::strerror(errno));
    std::string text;
    std::array<char, 65536> buffer;
    size_t got = 0;
    while ((got = std::fread(buffer.data(), 1, buffer.size(), file)) > 0) text.append(buffer.data(), got);
    const int failure = std::ferror(file) ? errno : 0;
    std::fclose(file);
    if (failure != 0) throw HostError("cannot read " + aSource + ": " + std::strerror(failure));
    return text;
}

// A loaded driver library and its strings.
class Library {
public:
    explicit Library(const std::string& aPath) : fLibrary(aPath) {}

    ExportFunction Function(const std::string& aName) const {
        void* address = fLibrary.Export(aName);
        if (address == nullptr) throw HostError("the library does not export " + aName);
        return reinterpret_cast<ExportFunction>(address);
    }

    BSTR Alloc(std::string_view aUtf8) const {
        BSTR text = fLibrary.Alloc(zn::Utf8ToUtf16(aUtf8));
        if (text == nullptr) throw HostError("out of memory");
        return text;
    }
    std::string Take(BSTR aText) const {
        if (aText == nullptr) return {};
        std::string utf8 = zn::Utf16ToUtf8(fLibrary.View(aText));
        fLibrary.Free(aText);
        return utf8;
    }
    void Free(BSTR aText) const { fLibrary.Free(aText); }

private:
    HostLibrary fLibrary;
};

struct Call {
    int16_t result = 0;
    std::string output;
    std::string error;
};

// Checks the command and reads its request (VERSION takes the name itself).
std::string CommandInput(const std::string& aName, const std::vector<std::string>& aArgs) {
    const bool isVersion = aName == "VERSION";
    if (isVersion && aArgs.size() != 1) throw UsageError("VERSION needs a driver NAME");
    bool known = isVersion;
    for (std::string_view candidate : kRequestExports) known = known || candidate == aName;
    if (!known) throw UsageError("unknown export " + aName);
    return isVersion ? aArgs[0] : ReadRequest(aArgs.empty() ? "-" : aArgs[0]);
}

Call CallExport(const Library& aLibrary, const std::string& aName, const std::string& aInput) {
    const ExportFunction function = aLibrary.Function(aName);
    BSTR request = aLibrary.Alloc(aInput);
    BSTR output = nullptr;
    BSTR errorMessage = nullptr;
    Call call;
    call.result = function(request, &output, &errorMessage);
    aLibrary.Free(request);
    call.output = aLibrary.Take(output);
    call.error = aLibrary.Take(errorMessage);
    return call;
}

int RunSession(const Library& aLibrary) {
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream words(line);
        std::string name;
        if (!(words >> name)) continue;
        std::vector<std::string> args;
        for (std::string word; words >> word;) args.push_back(word);
        Call call;
        try {
            if (args.size() != 1) throw UsageError("a session command is EXPORT FILE or VERSION NAME");
            call = CallExport(aLibrary, name, CommandInput(name, args));
        } catch (const std::exception& e) {
            call.result = kExitUsage;
            call.error = std::string("znfp: ") + e.what();
        }
        std::cout << call.output << "\n-- error: " << call.error << "\n-- result: " << call.result << std::endl;
    }
    return 0;
}

struct CommandLine {
    std::string libraryPath;
    std::vector<std::string> positional;
    bool session = false;
    bool version = false;
    bool help = false;
};

// Options come as "--opt VALUE" or "--opt=VALUE"; "--" ends them and "-"
// is standard input.
CommandLine ParseCommandLine(const std::vector<std::string>& aArgs) {
    CommandLine line;
    bool optionsEnded = false;
    for (size_t i = 0; i < aArgs.size(); ++i) {
        const std::string& arg = aArgs[i];
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            line.positional.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        const size_t equals = arg.find('=');
        const std::string option = arg.substr(0, equals);
        if (option == "--lib") {
            if (equals != std::string::npos) {
                line.libraryPath = arg.substr(equals + 1);
            } else if (i + 1 < aArgs.size()) {
                line.libraryPath = aArgs[++i];
            }
            if (line.libraryPath.empty()) throw UsageError("--lib needs a PATH");
            continue;
        }
        bool* flag = option == "--session"                   ? &line.session
                     : option == "--version"                 ? &line.version
                     : option == "--help" || option == "-h" ? &line.help
                                                              : nullptr;
        if (flag == nullptr) throw UsageError("unknown option " + option);
        if (equals != std::string::npos) throw UsageError(option + " takes no value");
        *flag = true;
    }
    return line;
}

// A terminal gets a line break after a text that lacks one, so that the
// shell's prompt starts on a line of its own.
void PrintAnswerText(std::ostream& aStream, std::FILE* aFile, const std::string& aText) {
    aStream << aText;
    if (!aText.empty() && aText.back() != '\n' && IsTerminal(aFile)) aStream << '\n';
    aStream << std::flush;
}

int PrintVersion(const std::string& aLibraryPath) {
    std::cout << "znfp, the command-line host of " << kDriverName << std::endl;
    const Library library(aLibraryPath);
    const Call call = CallExport(library, "VERSION", kDriverName);
    std::cout << aLibraryPath << ": " << (call.output.empty() ? "no version" : call.output) << std::endl;
    return 0;
}

int Run(const std::vector<std::string>& aArgs) {
    const CommandLine line = ParseCommandLine(aArgs);
    if (line.help) {
        PrintUsage(std::cout);
        return 0;
    }
    const std::string libraryPath = line.libraryPath.empty() ? DefaultLibraryPath() : line.libraryPath;
    if (line.version) return PrintVersion(libraryPath);
    if (line.session) {
        if (!line.positional.empty()) throw UsageError("--session takes its commands from standard input");
        const Library library(libraryPath);
        return RunSession(library);
    }
    if (line.positional.empty() || line.positional.size() > 2) throw UsageError("wrong number of arguments");
    const std::string& name = line.positional[0];
    const std::string input = CommandInput(name, {line.positional.begin() + 1, line.positional.end()});

    const Library library(libraryPath);
    const Call call = CallExport(library, name, input);
    PrintAnswerText(std::cout, stdout, call.output);
    PrintAnswerText(std::cerr, stderr, call.error);
    return call.result == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    UseBinaryStandardStreams();
    try {
        return Run(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const UsageError& e) {
        std::cerr << "znfp: " << e.what() << " (znfp --help shows the usage)\n";
        return kExitUsage;
    } catch (const std::exception& e) {
        std::cerr << "znfp: " << e.what() << "\n";
        return kExitUsage;
    }
}
