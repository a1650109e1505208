#pragma once

#include <algorithm>
#include <string>

namespace zn {

// Names, tokens and switches of the driver section are ASCII, so plain ASCII
// lower-casing is all they need.
inline std::string AsciiLowerCase(std::string aText) {
    std::transform(aText.begin(), aText.end(), aText.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c); });
    return aText;
}

}  // namespace zn
