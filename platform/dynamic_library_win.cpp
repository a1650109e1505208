/*
 * Loads a library through the Windows loader and keeps its module handle in fHandle, which the
 * destructor frees. Entry points are looked up by name, and a failed load raises
 * tZN_LibraryLoadError with the system's text and error number.
 */
#include "platform/dynamic_library.h"

#include <string>

#include "platform/wide_text_win.h"

namespace zn {

// The brackets hold the system's error number.
tZN_LibraryLoadError::tZN_LibraryLoadError(const std::string& aPath, const std::string& aLoaderMessage,
                                           int aErrorNumber)
    : Error("Unable to load library " + aPath + ". Error code: [" + std::to_string(aErrorNumber) + "]"),
      fLoaderMessage(aLoaderMessage),
      fErrorNumber(aErrorNumber) {}

// The loader takes only "\\" as a separator in a path.
tZN_DynamicLibrary::tZN_DynamicLibrary(const std::string& aFileName) {
    // Works on a copy, so the error names the path the loader was given: "plugins/a.dll" is
    // reported as "plugins\a.dll".
    std::string path = aFileName;
    for (char& c : path) {
        if (c == '/') c = '\\';
    }
    const HMODULE module = LoadLibraryW(WideText(path).c_str());
    if (module == nullptr) {
        // Read at once, before another call can replace the thread's last error. It fills both the
        // brackets of the message and fErrorNumber.
        const DWORD error = GetLastError();
        throw tZN_LibraryLoadError(path, SystemErrorText(error), static_cast<int>(error));
    }
    fHandle = module;
}

tZN_DynamicLibrary::~tZN_DynamicLibrary() { FreeLibrary(static_cast<HMODULE>(fHandle)); }

void* tZN_DynamicLibrary::EntryPoint(const char* aName) const {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(fHandle), aName));
}

}  // namespace zn
