#pragma once

#include <string>

namespace zn {

// A plugin library loaded at run time, and the lookup of its entry points.
// Hosts configure Windows file names: a name ending in ".dll" is tried with
// ".so" in its place first, then as given. A relative name is taken from the
// process's current directory. The library is unloaded with the object.
class tZN_DynamicLibrary {
public:
    // Raises "Unable to load library " + path + ". Error code: [" + the
    // loader's message + "]".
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
