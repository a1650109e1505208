/*
 * Turns raw bytes into UTF-8 text and builds the log line of a read that waits for terminators,
 * each terminator rendered through BytesAsText.
 */
#include "io/byte_stream.h"

#include <cstdio>

#include "types/unicode.h"

namespace zn {

// Byte 0xE9 becomes unit U+00E9, which Utf16ToUtf8 writes as two UTF-8 bytes.
std::string BytesAsText(std::string_view aBytes) {
    std::u16string units;
    units.reserve(aBytes.size());
    for (const char byte : aBytes) {
        units += static_cast<char16_t>(static_cast<unsigned char>(byte));
    }
    return Utf16ToUtf8(units);
}

std::string WaitingForLine(const std::vector<uint8_t>& aChars, bool aHexLog) {
    std::string characters;
    std::string codes;
    // Two hex digits plus the terminator fit in four chars.
    char code[4];
    for (const uint8_t c : aChars) {
        if (!characters.empty()) {
            characters += ',';
            codes += ',';
        }
        characters += BytesAsText(std::string(1, static_cast<char>(c)));
        std::snprintf(code, sizeof code, "%02x", c);
        codes += code;
    }
    return "Waiting for:" + characters + (aHexLog ? " [" + codes + "]" : std::string());
}

}  // namespace zn
