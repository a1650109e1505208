#include "platform/dynamic_library.h"

#include <exception>
#include <string>

#include "platform/wide_text_win.h"

namespace zn {

// The brackets hold the system's error number.
tZN_LibraryLoadError::tZN_LibraryLoadError(const std::string& aPath, const std::string& aLoaderMessage)
    : Error("Unable to load library " + aPath + ". Error code: [" + aLoaderMessage + "]"),
      fLoaderMessage(aLoaderMessage) {}

int tZN_LibraryLoadError::ErrorNumber() const {
    try {
        return std::stoi(fLoaderMessage);
    } catch (const std::exception&) {
        return 0;
    }
}

tZN_DynamicLibrary::tZN_DynamicLibrary(const std::string& aFileName) {
    const HMODULE module = LoadLibraryW(WideText(aFileName).c_str());
    if (module == nullptr) {
        throw tZN_LibraryLoadError(aFileName, std::to_string(GetLastError()));
    }
    fHandle = module;
}

tZN_DynamicLibrary::~tZN_DynamicLibrary() { FreeLibrary(static_cast<HMODULE>(fHandle)); }

void* tZN_DynamicLibrary::EntryPoint(const char* aName) const {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(fHandle), aName));
}

}  // namespace zn
