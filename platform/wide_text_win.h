#pragma once

#include <windows.h>

#include <string>
#include <string_view>

#include "types/unicode.h"

namespace zn {

// The library's UTF-8 text as the UTF-16 of the wide Windows calls, and back.
inline std::wstring WideText(std::string_view aUtf8) {
    const std::u16string units = Utf8ToUtf16(aUtf8);
    return {units.begin(), units.end()};
}

inline std::string Utf8Text(std::wstring_view aWide) {
    return Utf16ToUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(aWide.data()), aWide.size()));
}

// The system's text for a Windows error number.
inline std::string SystemErrorText(DWORD aError) {
    wchar_t* text = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, aError,
        0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring message(text != nullptr ? text : L"", length);
    LocalFree(text);
    while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' || message.back() == L' ')) {
        message.pop_back();
    }
    return message.empty() ? "error " + std::to_string(aError) : Utf8Text(message);
}

}  // namespace zn
