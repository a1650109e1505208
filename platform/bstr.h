#pragma once

#include <string>
#include <string_view>

#include "znrp/znrp.h"

namespace zn {

// UTF-8 text of a BSTR (NULL is the empty text).
std::string BstrToUtf8(BSTR aText);
// A new BSTR for a UTF-8 or UTF-16 text; the empty text gives NULL.
BSTR Utf8ToBstr(std::string_view aText);
BSTR Utf16ToBstr(std::u16string_view aText);

// A BSTR the caller owns, released with the object: the "in" and "out"
// strings of calls into plugin libraries.
class tZN_Bstr {
public:
    tZN_Bstr() = default;
    explicit tZN_Bstr(std::string_view aText) : fValue(Utf8ToBstr(aText)) {}
    ~tZN_Bstr() { SysFreeString(fValue); }
    tZN_Bstr(const tZN_Bstr&) = delete;
    tZN_Bstr& operator=(const tZN_Bstr&) = delete;

    BSTR Get() const { return fValue; }
    // For an "out" argument: NULL before the call.
    BSTR* Out() {
        SysFreeString(fValue);
        fValue = nullptr;
        return &fValue;
    }
    // For an "in and out" argument: the text goes in, the answer replaces it.
    BSTR* InOut() { return &fValue; }
    std::string Text() const { return BstrToUtf8(fValue); }

private:
    BSTR fValue = nullptr;
};

}  // namespace zn
