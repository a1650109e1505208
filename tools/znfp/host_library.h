#pragma once

#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <string_view>

#include "znrp/znrp.h"

// The library or the request could not be loaded.
class HostError : public std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The driver library loaded at run time as a host loads it, and the BSTR
// allocator a host must use for everything it passes in and receives: the
// library's own exports on Linux, OLEAUT32's on Windows.
class HostLibrary {
public:
    explicit HostLibrary(const std::string& aPath);
    ~HostLibrary();
    HostLibrary(const HostLibrary&) = delete;
    HostLibrary& operator=(const HostLibrary&) = delete;

    // Address of an export, nullptr when there is none.
    void* Export(const std::string& aName) const;

    BSTR Alloc(std::u16string_view aText) const;
    void Free(BSTR aText) const;
    std::u16string_view View(BSTR aText) const;

private:
    void* fHandle;
    BSTR(ZN_STDCALL* fAlloc)(const OLECHAR*, uint32_t) = nullptr;
    void(ZN_STDCALL* fFree)(BSTR) = nullptr;
    uint32_t(ZN_STDCALL* fLength)(BSTR) = nullptr;
};

// The library beside the program (build/lib for build/bin/znfp).
std::string DefaultLibraryPath();

// Standard input and output carry the bytes unchanged.
void UseBinaryStandardStreams();

bool IsTerminal(std::FILE* aStream);
