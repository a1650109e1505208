#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zn {

// The lines of a text broken at CR LF, LF or CR; a final line break adds no
// empty line, so "a\nb\n" and "a\r\nb" both give two lines.
std::vector<std::string> SplitTextLines(std::string_view aText);

// Every line followed by aLineBreak.
std::string JoinTextLines(const std::vector<std::string>& aLines, std::string_view aLineBreak = "\r\n");

}  // namespace zn
