#pragma once

// What a point-of-sale host does around an export call: allocate the request
// with the library's allocator, call, read and free the two answers.

#include <dlfcn.h>

#include <stdexcept>
#include <string>
#include <string_view>

#include "types/unicode.h"
#include "znrp/znrp.h"

namespace zn::testing {

using ExportFunction = int16_t(ZN_STDCALL*)(BSTR, BSTR*, BSTR*);

struct Answer {
    int16_t result = 0;
    std::string output;
    std::string error;
    bool outputNull = true;
    bool errorNull = true;
};

// The library's string allocator, as a host reaches it.
struct Allocator {
    BSTR(ZN_STDCALL* alloc)(const OLECHAR*, uint32_t);
    void(ZN_STDCALL* free)(BSTR);
    uint32_t(ZN_STDCALL* length)(BSTR);

    BSTR New(std::u16string_view aText) const {
        return alloc(aText.data(), static_cast<uint32_t>(aText.size()));
    }
    std::string Take(BSTR aText) const {
        if (aText == nullptr) return {};
        std::string utf8 = Utf16ToUtf8(std::u16string_view(aText, length(aText)));
        free(aText);
        return utf8;
    }
};

// Calls with a request already in BSTR form (NULL allowed); the request stays
// the caller's.
inline Answer CallWith(const Allocator& aAllocator, ExportFunction aFunction, BSTR aRequest) {
    BSTR output = nullptr;
    BSTR error = nullptr;
    Answer answer;
    answer.result = aFunction(aRequest, &output, &error);
    answer.outputNull = output == nullptr;
    answer.errorNull = error == nullptr;
    answer.output = aAllocator.Take(output);
    answer.error = aAllocator.Take(error);
    return answer;
}

inline Answer Call(const Allocator& aAllocator, ExportFunction aFunction, std::string_view aRequest) {
    BSTR request = aAllocator.New(Utf8ToUtf16(aRequest));
    Answer answer = CallWith(aAllocator, aFunction, request);
    aAllocator.free(request);
    return answer;
}

// The library as a host loads it: dlopen, never linked.
class LoadedLibrary {
public:
    explicit LoadedLibrary(const char* aPath = ZN_TEST_LIBRARY) : fHandle(dlopen(aPath, RTLD_NOW | RTLD_LOCAL)) {
        if (fHandle == nullptr) throw std::runtime_error(dlerror());
        fAllocator = {Symbol<decltype(Allocator::alloc)>("SysAllocStringLen"),
                      Symbol<decltype(Allocator::free)>("SysFreeString"),
                      Symbol<decltype(Allocator::length)>("SysStringLen")};
    }
    ~LoadedLibrary() { dlclose(fHandle); }
    LoadedLibrary(const LoadedLibrary&) = delete;
    LoadedLibrary& operator=(const LoadedLibrary&) = delete;

    template <typename F>
    F Symbol(const char* aName) const {
        void* address = dlsym(fHandle, aName);
        if (address == nullptr) throw std::runtime_error(std::string("missing export ") + aName);
        return reinterpret_cast<F>(address);
    }
    ExportFunction Export(const char* aName) const { return Symbol<ExportFunction>(aName); }
    const Allocator& Strings() const { return fAllocator; }
    Answer Call(const char* aExport, std::string_view aRequest) const {
        return testing::Call(fAllocator, Export(aExport), aRequest);
    }

private:
    void* fHandle;
    Allocator fAllocator{};
};

// A request in the shape every export reads: driver section, then the
// export's own documents.
inline std::string Request(int aHandle, std::string_view aDriver, std::string_view aExtra = "",
                           std::string_view aLogId = "t") {
    return "<Request><Driver>" + std::string(aDriver) + "</Driver><Handle>" + std::to_string(aHandle) +
           "</Handle><LogId>" + std::string(aLogId) + "</LogId>" + std::string(aExtra) + "</Request>";
}

}  // namespace zn::testing
