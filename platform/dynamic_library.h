#pragma once

#include <string>

#include "types/error.h"

namespace zn {

// The loader refused a library: "Unable to load library " + path + ". Error
// code: [" + the error code + "]". The code is the system's error number on
// Windows and the loader's message elsewhere.
class tZN_LibraryLoadError : public Error {
public:
    tZN_LibraryLoadError(const std::string& aPath, const std::string& aLoaderMessage, int aErrorNumber);

    // The system's text for the refusal.
    const std::string& LoaderMessage() const { return fLoaderMessage; }
    // The system error behind the refusal (2 for a missing file on Linux, 126
    // on Windows), 0 when the library itself was at fault (not a library,
    // unresolved symbols) and the system names no error.
    int ErrorNumber() const { return fErrorNumber; }

private:
    std::string fLoaderMessage;
    int fErrorNumber;
};

// A plugin library loaded at run time, and the lookup of its entry points.
// The name goes to the loader as given: a bare name is found by the
// system's search rules. Hosts configure Windows file names; on Windows the
// brackets of a refusal hold the system's error number, elsewhere a name
// ending in ".dll" is tried with ".so" in its place first, then as given.
// The library is unloaded with the object.
class tZN_DynamicLibrary {
public:
    // Raises tZN_LibraryLoadError.
    explicit tZN_DynamicLibrary(const std::string& aFileName);
    ~tZN_DynamicLibrary();
    tZN_DynamicLibrary(const tZN_DynamicLibrary&) = delete;
    tZN_DynamicLibrary& operator=(const tZN_DynamicLibrary&) = delete;

    // Address of an entry point defined by the library itself, nullptr when
    // it has none (a symbol of one of its dependencies does not count).
    void* EntryPoint(const char* aName) const;

private:
    void* fHandle = nullptr;
};

}  // namespace zn
