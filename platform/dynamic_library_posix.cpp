#include "platform/dynamic_library.h"

#include <dlfcn.h>
#include <link.h>

#include <cstring>
#include <vector>

#include "platform/file_system.h"

namespace zn {

namespace {

bool EndsWithDll(const std::string& aPath) {
    if (aPath.size() < 4) return false;
    std::string suffix = aPath.substr(aPath.size() - 4);
    for (char& c : suffix) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return suffix == ".dll";
}

std::string LoaderMessage() {
    const char* message = dlerror();
    return message != nullptr ? message : "unknown error";
}

// The ".so" sibling of a ".dll" name, empty for other names.
std::string SharedObjectPath(const std::string& aPath) {
    if (!EndsWithDll(aPath)) return {};
    return aPath.substr(0, aPath.size() - 4) + ".so";
}

// The loader hands out no error number, but ends its message with the
// system's text of the error it met.
int ErrorNumberOf(const std::string& aLoaderMessage) {
    for (int error = 1; error < 256; ++error) {
        const std::string text = std::string(": ") + std::strerror(error);
        if (aLoaderMessage.size() >= text.size() &&
            aLoaderMessage.compare(aLoaderMessage.size() - text.size(), text.size(), text) == 0) {
            return error;
        }
    }
    return 0;
}

}  // namespace

tZN_LibraryLoadError::tZN_LibraryLoadError(const std::string& aPath, const std::string& aLoaderMessage,
                                           int aErrorNumber)
    : Error("Unable to load library " + aPath + ". Error code: [" + aLoaderMessage + "]"),
      fLoaderMessage(aLoaderMessage),
      fErrorNumber(aErrorNumber) {}

tZN_DynamicLibrary::tZN_DynamicLibrary(const std::string& aFileName) {
    std::vector<std::string> candidates;
    const std::string sharedObject = SharedObjectPath(aFileName);
    if (!sharedObject.empty() && FileExists(sharedObject)) candidates.push_back(sharedObject);
    candidates.push_back(aFileName);
    // The first failure is reported: the ".so" one when that file exists.
    std::string failedPath;
    std::string failure;
    for (const std::string& candidate : candidates) {
        dlerror();
        // RTLD_NOW: a library with unresolved symbols is refused here rather
        // than aborting the process at its first call.
        void* handle = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle != nullptr) {
            fHandle = handle;
            return;
        }
        if (failedPath.empty()) {
            failedPath = candidate;
            failure = LoaderMessage();
        }
    }
    throw tZN_LibraryLoadError(failedPath, failure, ErrorNumberOf(failure));
}

tZN_DynamicLibrary::~tZN_DynamicLibrary() { dlclose(fHandle); }

void* tZN_DynamicLibrary::EntryPoint(const char* aName) const {
    dlerror();
    void* address = dlsym(fHandle, aName);
    if (address == nullptr) return nullptr;
    // dlsym also searches the library's dependencies: a plugin linked against
    // this driver would otherwise lend the driver's own exports (OPEN) as its
    // entry points.
    link_map* own = nullptr;
    if (dlinfo(fHandle, RTLD_DI_LINKMAP, &own) != 0 || own == nullptr) return nullptr;
    Dl_info info{};
    link_map* owner = nullptr;
    if (dladdr1(address, &info, reinterpret_cast<void**>(&owner), RTLD_DL_LINKMAP) == 0 || owner != own) {
        return nullptr;
    }
    return address;
}

}  // namespace zn
