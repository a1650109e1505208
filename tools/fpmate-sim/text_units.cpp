/*
 * Measures UTF-8 text in UTF-16 code units by looking only at the first byte of each character. A
 * first byte of 0xF0 or above starts a four-byte sequence and counts 2, any other first byte
 * counts 1, and continuation bytes count 0. Utf16Left and Utf16PadRight both build on this count.
 */
#include "tools/fpmate-sim/text_units.h"

namespace fpmate {

namespace {

bool IsContinuation(unsigned char aByte) {
    return (aByte & 0xC0) == 0x80;
}

// Units of the character a byte starts: 0 for a continuation byte.
size_t UnitsOf(unsigned char aByte) {
    if (IsContinuation(aByte)) return 0;
    return aByte >= 0xF0 ? 2 : 1;
}

}  // namespace

size_t Utf16Length(std::string_view aText) {
    size_t units = 0;
    for (char c : aText) units += UnitsOf(static_cast<unsigned char>(c));
    return units;
}

std::string Utf16Left(std::string_view aText, size_t aCount) {
    size_t units = 0;
    size_t end = 0;
    while (end < aText.size()) {
        const size_t characterUnits = UnitsOf(static_cast<unsigned char>(aText[end]));
        // Given "a", a four-byte character and "b" with aCount 2, the scan keeps "a" (1) but stops
        // at the four-byte character (1 + 2 > 2), so it returns "a". A character is never split.
        if (units + characterUnits > aCount) break;
        units += characterUnits;
        ++end;
        while (end < aText.size() && IsContinuation(static_cast<unsigned char>(aText[end]))) ++end;
    }
    return std::string(aText.substr(0, end));
}

std::string Utf16PadRight(std::string_view aText, size_t aWidth) {
    const size_t length = Utf16Length(aText);
    std::string text(aText);
    if (length < aWidth) text.append(aWidth - length, ' ');
    return text;
}

}  // namespace fpmate
