/*
 * Lower-cases UTF-8 text. Pure ASCII input is changed byte by byte. Any other input is converted
 * to UTF-16, decoded to code points, mapped through towlower_l under a process-wide C.UTF-8 locale
 * and encoded again. When that locale cannot be created, non-ASCII code points pass through
 * unchanged.
 */
#include "platform/text_case.h"

#include <clocale>
#include <cwctype>
#include <locale.h>

#include "base/unicode.h"

namespace zn {

namespace {

locale_t CaseLocale() {
    // Created once and never freed; newlocale returns a null locale when C.UTF-8 is missing, which
    // LowerCodePoint checks.
    static const locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    return locale;
}

char32_t LowerCodePoint(char32_t aCode) {
    if (aCode < 0x80) return (aCode >= 'A' && aCode <= 'Z') ? aCode + ('a' - 'A') : aCode;
    const locale_t locale = CaseLocale();
    if (locale == static_cast<locale_t>(nullptr)) return aCode;
    return static_cast<char32_t>(towlower_l(static_cast<wint_t>(aCode), locale));
}

}  // namespace

std::string LowerCaseText(std::string_view aText) {
    bool ascii = true;
    for (char c : aText) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            ascii = false;
            break;
        }
    }
    if (ascii) {
        std::string out(aText);
        for (char& c : out) {
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
        }
        return out;
    }
    const std::u16string wide = Utf8ToUtf16(aText);
    std::u16string lowered;
    lowered.reserve(wide.size());
    for (size_t i = 0; i < wide.size(); ++i) {
        char32_t code = wide[i];
        // Only a high surrogate followed by a low one is combined; a lone surrogate passes on as
        // its own unit. E.g. D801 DC00 gives 0x10400.
        if (code >= 0xD800 && code <= 0xDBFF && i + 1 < wide.size() && wide[i + 1] >= 0xDC00 && wide[i + 1] <= 0xDFFF) {
            code = 0x10000 + ((code - 0xD800) << 10) + (wide[i + 1] - 0xDC00);
            ++i;
        }
        const char32_t lower = LowerCodePoint(code);
        if (lower >= 0x10000) {
            lowered += static_cast<char16_t>(0xD800 + ((lower - 0x10000) >> 10));
            lowered += static_cast<char16_t>(0xDC00 + ((lower - 0x10000) & 0x3FF));
        } else {
            lowered += static_cast<char16_t>(lower);
        }
    }
    return Utf16ToUtf8(lowered);
}

}  // namespace zn
