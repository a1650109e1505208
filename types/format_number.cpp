#include "types/format_number.h"

namespace zn {

namespace {

std::string FormatFixedText(const std::string& aFixed, bool aNegative, int aWidth, std::string_view aSeparator,
                            bool aSigned) {
    std::string text;
    for (char c : aFixed) {
        if (c == '.') {
            text += aSeparator;
        } else {
            text += c;
        }
    }
    const size_t first = text.find_first_not_of(" \t\r\n");
    const size_t last = text.find_last_not_of(" \t\r\n");
    text = first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
    std::string out(static_cast<size_t>(aWidth), '0');
    out += text;
    out = out.substr(out.size() - static_cast<size_t>(aWidth));
    if (aSigned && !out.empty()) out[0] = aNegative ? '-' : '+';
    return out;
}

}  // namespace

std::string FormatNumber(double aValue, int aWidth, int aDecimals, std::string_view aSeparator, bool aSigned) {
    return FormatFixedText(RoundDecimalText(ShortestDecimalText(aValue), aDecimals), aValue < 0, aWidth, aSeparator,
                           aSigned);
}

std::string FormatNumber(Currency aValue, int aWidth, int aDecimals, std::string_view aSeparator, bool aSigned) {
    return FormatFixedText(aValue.ToFixed(aDecimals), aValue < Currency(), aWidth, aSeparator, aSigned);
}

}  // namespace zn
