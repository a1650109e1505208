// znfp: a command-line point-of-sale host. It loads the driver library at run
// time (dlopen, LoadLibraryW), as a host does, calls one export and prints
// what it answered.
//
//   znfp [--lib PATH] EXPORT [FILE|-]   request from FILE or standard input
//   znfp [--lib PATH] VERSION NAME      version text of a driver
//   znfp [--lib PATH] --session         many calls on one loaded library
//
// The output fragment goes to standard output and the error text to standard
// error, both UTF-8 and exactly as answered (no line break added). Exit code:
// 0 when the export answered 0, 1 when it answered -1, 2 on usage or load
// errors.
//
// A session keeps the library, and so the devices it opened, loaded between
// calls. It reads one command per line from standard input ("EXPORT FILE" or
// "VERSION NAME") and answers each on standard output with the fragment, a
// line break, "-- error: " with the error text and "-- result: " with the
// export's result (2 for a command it could not run), each on its own line.

#include <array>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "base/unicode.h"
#include "host_library.h"

namespace {

constexpr int kExitUsage = 2;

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
    aOut << "usage: znfp [--lib PATH] EXPORT [FILE|-]\n"
            "       znfp [--lib PATH] VERSION NAME\n"
            "       znfp [--lib PATH] --session\n"
            "EXPORT is one of:";
    for (std::string_view name : kRequestExports) aOut << ' ' << name;
    aOut << "\n";
}

std::string ReadRequest(const std::string& aSource) {
    std::ostringstream text;
    if (aSource == "-") {
        text << std::cin.rdbuf();
        return text.str();
    }
    std::ifstream file(aSource, std::ios::binary);
    if (!file) throw HostError("cannot read " + aSource);
    text << file.rdbuf();
    return text.str();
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

int Run(const std::vector<std::string>& aArgs) {
    std::string libraryPath;
    std::vector<std::string> positional;
    bool session = false;
    for (size_t i = 0; i < aArgs.size(); ++i) {
        if (aArgs[i] == "--lib") {
            if (i + 1 == aArgs.size()) throw UsageError("--lib needs a PATH");
            libraryPath = aArgs[++i];
        } else if (aArgs[i] == "--help" || aArgs[i] == "-h") {
            PrintUsage(std::cout);
            return 0;
        } else if (aArgs[i] == "--session") {
            session = true;
        } else {
            positional.push_back(aArgs[i]);
        }
    }
    if (session) {
        if (!positional.empty()) throw UsageError("--session takes its commands from standard input");
        if (libraryPath.empty()) libraryPath = DefaultLibraryPath();
        const Library library(libraryPath);
        return RunSession(library);
    }
    if (positional.empty() || positional.size() > 2) throw UsageError("wrong number of arguments");
    const std::string& name = positional[0];
    const std::string input = CommandInput(name, {positional.begin() + 1, positional.end()});
    if (libraryPath.empty()) libraryPath = DefaultLibraryPath();

    const Library library(libraryPath);
    const Call call = CallExport(library, name, input);
    std::cout << call.output << std::flush;
    std::cerr << call.error << std::flush;
    return call.result == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    UseBinaryStandardStreams();
    try {
        return Run(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const UsageError& e) {
        std::cerr << "znfp: " << e.what() << "\n";
        PrintUsage(std::cerr);
        return kExitUsage;
    } catch (const std::exception& e) {
        std::cerr << "znfp: " << e.what() << "\n";
        return kExitUsage;
    }
}
