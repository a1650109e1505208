// znfp: a command-line point-of-sale host. It loads the driver library with
// dlopen, as a host does, calls one export and prints what it answered.
//
//   znfp [--lib PATH] EXPORT [FILE|-]   request from FILE or standard input
//   znfp [--lib PATH] VERSION NAME      version text of a driver
//
// The output fragment goes to standard output and the error text to standard
// error, both UTF-8 and exactly as answered (no line break added). Exit code:
// 0 when the export answered 0, 1 when it answered -1, 2 on usage or load
// errors.

#include <dlfcn.h>
#include <unistd.h>

#include <array>
#include <climits>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "base/unicode.h"
#include "znrp/znrp.h"

namespace {

constexpr int kExitUsage = 2;
constexpr const char* kLibraryName = "libZNRP_EPSFPXML_20.so";

constexpr std::array<std::string_view, 21> kRequestExports = {
    "PRINTFR", "REPRINTFR", "PRINTXR", "PRINTZR", "PRINTNFR", "DISPLAY", "OPENDR",
    "GETDRSTATUS", "GETSTATUS", "SET", "SETDATETIME", "OPEN", "CLOSE", "EJREPORT",
    "GETVATTABLE", "SETVATTABLE", "GETDEPTTABLE", "SETDEPTTABLE", "PAY",
    "GETLOTTERYRCPTSTATUS", "GETEJFILES"};

using ExportFunction = int16_t(ZN_STDCALL*)(BSTR, BSTR*, BSTR*);
using AllocFunction = BSTR(ZN_STDCALL*)(const OLECHAR*, uint32_t);
using FreeFunction = void(ZN_STDCALL*)(BSTR);
using LengthFunction = uint32_t(ZN_STDCALL*)(BSTR);

// Wrong command line: the message is followed by the usage text.
class UsageError : public std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The library or the request could not be loaded.
class HostError : public std::runtime_error {
    using std::runtime_error::runtime_error;
};

void PrintUsage(std::ostream& aOut) {
    aOut << "usage: znfp [--lib PATH] EXPORT [FILE|-]\n"
            "       znfp [--lib PATH] VERSION NAME\n"
            "EXPORT is one of:";
    for (std::string_view name : kRequestExports) aOut << ' ' << name;
    aOut << "\n";
}

std::string DefaultLibraryPath() {
    std::vector<char> buffer(PATH_MAX + 1);
    const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    if (length <= 0) throw HostError("cannot locate the znfp executable through /proc/self/exe");
    std::string exe(buffer.data(), static_cast<size_t>(length));
    return exe.substr(0, exe.rfind('/') + 1) + "../lib/" + kLibraryName;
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

// The library's own allocator, as a host must use it for everything it
// passes in and everything it receives.
class Library {
public:
    explicit Library(const std::string& aPath) : fHandle(dlopen(aPath.c_str(), RTLD_NOW | RTLD_LOCAL)) {
        if (fHandle == nullptr) throw HostError(std::string("cannot load library: ") + dlerror());
        fAlloc = Symbol<AllocFunction>("SysAllocStringLen");
        fFree = Symbol<FreeFunction>("SysFreeString");
        fLength = Symbol<LengthFunction>("SysStringLen");
    }
    ~Library() { dlclose(fHandle); }
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    template <typename F>
    F Symbol(const std::string& aName) const {
        void* address = dlsym(fHandle, aName.c_str());
        if (address == nullptr) throw HostError("the library does not export " + aName);
        return reinterpret_cast<F>(address);
    }

    BSTR Alloc(std::string_view aUtf8) const {
        const std::u16string units = zn::Utf8ToUtf16(aUtf8);
        BSTR text = fAlloc(units.data(), static_cast<uint32_t>(units.size()));
        if (text == nullptr) throw HostError("out of memory");
        return text;
    }
    std::string Take(BSTR aText) const {
        if (aText == nullptr) return {};
        std::string utf8 = zn::Utf16ToUtf8(std::u16string_view(aText, fLength(aText)));
        fFree(aText);
        return utf8;
    }
    void Free(BSTR aText) const { fFree(aText); }

private:
    void* fHandle;
    AllocFunction fAlloc = nullptr;
    FreeFunction fFree = nullptr;
    LengthFunction fLength = nullptr;
};

int Run(const std::vector<std::string>& aArgs) {
    std::string libraryPath;
    std::vector<std::string> positional;
    for (size_t i = 0; i < aArgs.size(); ++i) {
        if (aArgs[i] == "--lib") {
            if (i + 1 == aArgs.size()) throw UsageError("--lib needs a PATH");
            libraryPath = aArgs[++i];
        } else if (aArgs[i] == "--help" || aArgs[i] == "-h") {
            PrintUsage(std::cout);
            return 0;
        } else {
            positional.push_back(aArgs[i]);
        }
    }
    if (positional.empty() || positional.size() > 2) throw UsageError("wrong number of arguments");
    const std::string& name = positional[0];
    const bool isVersion = name == "VERSION";
    if (isVersion && positional.size() != 2) throw UsageError("VERSION needs a driver NAME");
    bool known = isVersion;
    for (std::string_view candidate : kRequestExports) known = known || candidate == name;
    if (!known) throw UsageError("unknown export " + name);

    const std::string input = isVersion ? positional[1] : ReadRequest(positional.size() == 2 ? positional[1] : "-");
    if (libraryPath.empty()) libraryPath = DefaultLibraryPath();

    const Library library(libraryPath);
    const auto function = library.Symbol<ExportFunction>(name);
    BSTR request = library.Alloc(input);
    BSTR output = nullptr;
    BSTR errorMessage = nullptr;
    const int16_t result = function(request, &output, &errorMessage);
    library.Free(request);
    const std::string outputText = library.Take(output);
    const std::string errorText = library.Take(errorMessage);

    std::cout << outputText << std::flush;
    std::cerr << errorText << std::flush;
    return result == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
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
