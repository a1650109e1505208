/*
 * Encodes UTF-8 text into a Windows code page with WideCharToMultiByte, which puts "?" in place of
 * unmapped characters. Code page 0 keeps the low byte of each UTF-16 unit.
 */
#include "platform/code_page.h"

#include <windows.h>

#include "types/error.h"
#include "types/unicode.h"

namespace zn {

std::string EncodeCodePage(std::string_view aText, int32_t aCodePage) {
    const std::u16string units = Utf8ToUtf16(aText);
    if (aCodePage == 0) {
        std::string out;
        for (const char16_t unit : units) {
            out += static_cast<char>(unit & 0xFF);
        }
        return out;
    }
    const auto codePage = static_cast<UINT>(aCodePage);
    if (!IsValidCodePage(codePage)) {
        throw Error("Code page " + std::to_string(aCodePage) + " is not available");
    }
    // An empty input would make the measuring call fail, so it is answered here with the empty
    // text.
    if (units.empty()) return {};
    const auto* wide = reinterpret_cast<const wchar_t*>(units.data());
    const int count = static_cast<int>(units.size());
    // This first call only measures the output; the second fills a string of exactly that size.
    const int length = WideCharToMultiByte(codePage, 0, wide, count, nullptr, 0, "?", nullptr);
    std::string out(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(codePage, 0, wide, count, out.data(), length, "?", nullptr);
    return out;
}

}  // namespace zn
