#pragma once

#include <string>
#include <string_view>

namespace zn {

// Texts are UTF-8 inside the library. Conversions never fail: invalid UTF-8
// and unpaired surrogates become U+FFFD.
std::u16string Utf8ToUtf16(std::string_view aText);
std::string Utf16ToUtf8(std::u16string_view aText);

// Length of a UTF-8 text in UTF-16 code units: the unit in which the system
// counts characters (fixed-width fields, padding, log lengths).
size_t Utf16Length(std::string_view aText);

// The first aCount UTF-16 units of the text (a surrogate pair cut in half
// becomes U+FFFD), and the text from unit aStart on.
std::string Utf16Left(std::string_view aText, size_t aCount);
std::string Utf16Mid(std::string_view aText, size_t aStart, size_t aCount = std::string::npos);

// Pads with blanks (or truncates) to exactly aWidth UTF-16 units.
std::string Utf16PadRight(std::string_view aText, size_t aWidth, char aFill = ' ');
std::string Utf16PadLeft(std::string_view aText, size_t aWidth, char aFill = ' ');

}  // namespace zn
