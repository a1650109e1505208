#include "platform/process.h"

#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include "platform/wide_text_win.h"

namespace zn {

std::vector<std::string> CommandLineArguments() {
    int count = 0;
    wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> result;
    for (int i = 0; arguments != nullptr && i < count; ++i) {
        result.push_back(Utf8Text(arguments[i]));
    }
    LocalFree(arguments);
    return result;
}

// The owner is whoever created the named mutex object: it lives while its
// handle is open, and the process's end closes that. "\" would name a kernel
// object namespace.
NamedMutex::NamedMutex(const std::string& aName) : fName(aName) {
    for (char& c : fName) {
        if (c == '\\') c = '_';
    }
}

NamedMutex::~NamedMutex() { Release(); }

bool NamedMutex::TryAcquire() {
    if (fOwned) return true;
    const HANDLE mutex = CreateMutexW(nullptr, FALSE, WideText(fName).c_str());
    if (mutex == nullptr) return false;
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        CloseHandle(mutex);
        return false;
    }
    fHandle = reinterpret_cast<intptr_t>(mutex);
    fOwned = true;
    return true;
}

void NamedMutex::Release() {
    if (fOwned) {
        CloseHandle(reinterpret_cast<HANDLE>(fHandle));
        fHandle = -1;
        fOwned = false;
    }
}

}  // namespace zn
