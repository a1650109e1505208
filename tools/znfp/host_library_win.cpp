/*
 * On Windows, loads the driver with LoadLibraryW from a UTF-16 path and binds the BSTR functions
 * to the system ones linked into this program. DefaultLibraryPath puts the DLL in the folder of
 * the running executable. Streams are switched to binary mode so that request and answer bytes
 * pass unchanged.
 */
#include "host_library.h"

#include <fcntl.h>
#include <io.h>

#include <cstdio>

#include "types/unicode.h"

namespace {

// Each UTF-16 unit is copied into a wchar_t, which is 16 bits on Windows.
std::wstring Wide(const std::string& aUtf8) {
    const std::u16string units = zn::Utf8ToUtf16(aUtf8);
    return {units.begin(), units.end()};
}

}  // namespace

HostLibrary::HostLibrary(const std::string& aPath) : fHandle(LoadLibraryW(Wide(aPath).c_str())) {
    if (fHandle == nullptr) {
        throw HostError("cannot load library " + aPath + ": error " + std::to_string(GetLastError()));
    }
    fAlloc = SysAllocStringLen;
    fFree = SysFreeString;
    fLength = SysStringLen;
}

HostLibrary::~HostLibrary() { FreeLibrary(static_cast<HMODULE>(fHandle)); }

void* HostLibrary::Export(const std::string& aName) const {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(fHandle), aName.c_str()));
}

BSTR HostLibrary::Alloc(std::u16string_view aText) const {
    // OLECHAR and char16_t are both 16-bit units on Windows, so the text is reinterpreted in place
    // without conversion.
    return fAlloc(reinterpret_cast<const OLECHAR*>(aText.data()), static_cast<uint32_t>(aText.size()));
}

void HostLibrary::Free(BSTR aText) const { fFree(aText); }

std::u16string_view HostLibrary::View(BSTR aText) const {
    return {reinterpret_cast<const char16_t*>(aText), fLength(aText)};
}

std::string DefaultLibraryPath() {
    wchar_t buffer[32768];
    const DWORD length = GetModuleFileNameW(nullptr, buffer, static_cast<DWORD>(std::size(buffer)));
    // A length equal to the buffer size means the path was truncated.
    if (length == 0 || length == std::size(buffer)) throw HostError("cannot locate the znfp executable");
    std::u16string exe(reinterpret_cast<const char16_t*>(buffer), length);
    // Both separators are accepted and the last one is kept. For C:\x\znfp.exe the result is
    // C:\x\ZNRP_EPSFPXML_20.dll. With no separator at all, npos + 1 wraps to 0 and only the DLL
    // name remains.
    exe.erase(exe.find_last_of(u"\\/") + 1);
    return zn::Utf16ToUtf8(exe) + "ZNRP_EPSFPXML_20.dll";
}

void UseBinaryStandardStreams() {
    // Binary mode stops CR LF translation and Ctrl-Z end-of-file handling.
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
}

bool IsTerminal(std::FILE* aStream) { return _isatty(_fileno(aStream)) != 0; }
