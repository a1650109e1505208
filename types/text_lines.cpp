/*
 * Splits text into lines at CR LF, LF or CR, and joins lines by appending the break after each
 * one, the last included. Empty text gives no lines.
 */
#include "types/text_lines.h"

namespace zn {

std::vector<std::string> SplitTextLines(std::string_view aText) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < aText.size()) {
        const size_t end = aText.find_first_of("\r\n", start);
        if (end == std::string_view::npos) {
            lines.emplace_back(aText.substr(start));
            break;
        }
        lines.emplace_back(aText.substr(start, end - start));
        start = end + 1;
        // Consumes CR LF as one break, so "a\r\nb" gives two lines, while "a\n\nb" keeps an empty
        // middle line.
        if (aText[end] == '\r' && start < aText.size() && aText[start] == '\n') {
            ++start;
        }
    }
    return lines;
}

std::string JoinTextLines(const std::vector<std::string>& aLines, std::string_view aLineBreak) {
    std::string text;
    for (const std::string& line : aLines) {
        text += line;
        text += aLineBreak;
    }
    return text;
}

}  // namespace zn
