/*
 * Converts between UTF-8 and BSTRs by way of UTF-16. The BSTR's length comes from SysStringLen, so
 * zero units inside the text are kept. A NULL BSTR and the empty text map to each other in both
 * directions.
 */
#include "platform/bstr.h"

#include "types/unicode.h"

namespace zn {

std::string BstrToUtf8(BSTR aText) {
    if (aText == nullptr) return {};
    return Utf16ToUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(aText), SysStringLen(aText)));
}

BSTR Utf16ToBstr(std::u16string_view aText) {
    if (aText.empty()) return nullptr;
    return SysAllocStringLen(reinterpret_cast<const OLECHAR*>(aText.data()), static_cast<uint32_t>(aText.size()));
}

BSTR Utf8ToBstr(std::string_view aText) { return Utf16ToBstr(Utf8ToUtf16(aText)); }

}  // namespace zn
