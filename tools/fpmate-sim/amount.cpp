/*
 * Parses printer amounts into a signed count of ten-thousandths, formats them back and adds or
 * subtracts with overflow checks. Read feeds the whole digits and then exactly four fraction
 * digits, padded with '0', through PushDigit, so any overflow rejects the text. Fixed rounds the
 * magnitude to the requested decimals, and Shortest trims the output of Fixed(4).
 */
#include "tools/fpmate-sim/amount.h"

#include <limits>
#include <ostream>

#include "tools/fpmate-sim/sim_error.h"

namespace fpmate {

namespace {

constexpr int kScaleDigits = 4;

std::string_view TrimBlanks(std::string_view aText) {
    while (!aText.empty() && aText.front() == ' ') aText.remove_prefix(1);
    while (!aText.empty() && aText.back() == ' ') aText.remove_suffix(1);
    return aText;
}

bool IsDigit(char aChar) {
    return aChar >= '0' && aChar <= '9';
}

// Appends a digit to a magnitude; false when it would leave the 64-bit range.
bool PushDigit(int64_t& aValue, char aDigit) {
    constexpr int64_t kLimit = std::numeric_limits<int64_t>::max();
    const int digit = aDigit - '0';
    // Checking against (max - digit) / 10 before multiplying means the int64 never wraps.
    if (aValue > (kLimit - digit) / 10) return false;
    aValue = aValue * 10 + digit;
    return true;
}

std::string Digits(uint64_t aValue, size_t aWidth) {
    std::string text = std::to_string(aValue);
    if (text.size() < aWidth) text.insert(0, aWidth - text.size(), '0');
    return text;
}

}  // namespace

std::optional<Amount> Amount::Read(std::string_view aText, int aMaxDecimals) {
    std::string_view text = TrimBlanks(aText);
    bool negative = false;
    // Blanks are trimmed only around the whole text, so "- 5" fails on the blank after the sign.
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    const size_t point = text.find('.');
    const std::string_view whole = text.substr(0, point);
    const std::string_view fraction = point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
    // Rejects "", "-", ".5" and "5.".
    if (whole.empty() || (point != std::string_view::npos && fraction.empty())) return std::nullopt;
    if (fraction.size() > static_cast<size_t>(aMaxDecimals) || aMaxDecimals > kScaleDigits) return std::nullopt;
    int64_t value = 0;
    for (char c : whole) {
        if (!IsDigit(c) || !PushDigit(value, c)) return std::nullopt;
    }
    // "12.5" gives the digits 1, 2, 5, 0, 0, 0, and so 125000.
    for (size_t i = 0; i < kScaleDigits; ++i) {
        const char c = i < fraction.size() ? fraction[i] : '0';
        if (!IsDigit(c) || !PushDigit(value, c)) return std::nullopt;
    }
    return Amount(negative ? -value : value);
}

std::string Amount::Fixed(int aDecimals) const {
    int64_t divisor = 1;
    for (int i = aDecimals; i < kScaleDigits; ++i) divisor *= 10;
    // Negating in unsigned arithmetic keeps even the smallest int64 representable.
    const uint64_t magnitude = fValue < 0 ? 0 - static_cast<uint64_t>(fValue) : static_cast<uint64_t>(fValue);
    // Adding half the divisor rounds halves away from zero: raw 12345 at 2 decimals gives (12345 +
    // 50) / 100 = 123, printed "1.23".
    const uint64_t rounded = (magnitude + static_cast<uint64_t>(divisor) / 2) / static_cast<uint64_t>(divisor);
    uint64_t unit = 1;
    for (int i = 0; i < aDecimals; ++i) unit *= 10;
    // No sign when the result rounds to zero: raw -40 at 2 decimals prints "0.00".
    std::string text = (fValue < 0 && rounded != 0 ? "-" : "") + std::to_string(rounded / unit);
    if (aDecimals > 0) text += "." + Digits(rounded % unit, static_cast<size_t>(aDecimals));
    return text;
}

std::string Amount::Shortest(char aSeparator) const {
    // Fixed(4) always has four decimals, so stripping stops at the point at the latest: 15000
    // gives "1.5000", then "1.5"; 20000 gives "2.", then "2".
    std::string text = Fixed(kScaleDigits);
    while (text.back() == '0') text.pop_back();
    if (text.back() == '.') {
        text.pop_back();
    } else {
        text[text.find('.')] = aSeparator;
    }
    return text;
}

Amount Amount::operator+(Amount aOther) const {
    int64_t sum = 0;
    // __builtin_add_overflow reports a wrap instead of letting it happen, so the sum is thrown
    // away and SimError is raised.
    if (__builtin_add_overflow(fValue, aOther.fValue, &sum)) throw SimError("Amount out of range");
    return Amount(sum);
}

Amount Amount::operator-(Amount aOther) const {
    int64_t difference = 0;
    if (__builtin_sub_overflow(fValue, aOther.fValue, &difference)) throw SimError("Amount out of range");
    return Amount(difference);
}

std::ostream& operator<<(std::ostream& aOut, Amount aValue) {
    return aOut << aValue.Fixed(4);
}

}  // namespace fpmate
