/*
 * Parses decimal text into a 32-bit integer. TryStrToInteger accepts leading blanks and a sign,
 * then requires digits to the end. StrToInteger wraps it and raises on failure.
 */
#include "types/integer_text.h"

#include <limits>
#include <string>

#include "types/error.h"

namespace zn {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

bool TryStrToInteger(std::string_view aText, int32_t& aValue) {
    size_t i = 0;
    const size_t n = aText.size();
    while (i < n && IsBlank(aText[i])) ++i;
    bool negative = false;
    if (i < n && (aText[i] == '+' || aText[i] == '-')) {
        negative = aText[i] == '-';
        ++i;
    }
    // Empty text, only blanks or a lone sign fail.
    if (i >= n) return false;
    int64_t value = 0;
    for (; i < n; ++i) {
        if (!IsDigit(aText[i])) return false;
        value = value * 10 + (aText[i] - '0');
        // The 64-bit sum may reach 2147483648 so "-2147483648" parses; the positive form of that
        // number is rejected after the sign is applied.
        if (value > static_cast<int64_t>(std::numeric_limits<int32_t>::max()) + 1) return false;
    }
    if (negative) value = -value;
    if (value > std::numeric_limits<int32_t>::max()) return false;
    aValue = static_cast<int32_t>(value);
    return true;
}

int32_t StrToInteger(std::string_view aText) {
    int32_t value = 0;
    if (!TryStrToInteger(aText, value)) throw Error("'" + std::string(aText) + "' is not a valid integer value");
    return value;
}

}  // namespace zn
