#pragma once

#include <cstddef>
#include <string>

namespace zn {

// Bytes of an answer body a log line shows; a printer may answer megabytes.
constexpr size_t kLogHeadBytes = 64 * 1024;

// aText whole when short; else its first kLogHeadBytes bytes (never cutting a
// UTF-8 sequence) and the count of bytes left out.
inline std::string LogHead(const std::string& aText) {
    if (aText.size() <= kLogHeadBytes) return aText;
    size_t end = kLogHeadBytes;
    while (end > 0 && (static_cast<unsigned char>(aText[end]) & 0xC0) == 0x80) --end;
    return aText.substr(0, end) + "... [" + std::to_string(aText.size() - end) + " bytes left out]";
}

}  // namespace zn
