#include "types/currency.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "types/error.h"

namespace zn {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// value * 10 + aDigit, false when it passes aLimit.
bool AppendDigit(uint64_t& aValue, unsigned aDigit, uint64_t aLimit) {
    if (aValue > (aLimit - aDigit) / 10) return false;
    aValue = aValue * 10 + aDigit;
    return true;
}

// Multiplies the decimal number digits x 10^exponent to an integer, rounding
// halves to even; false on overflow of the 64-bit range.
bool ScaleToInteger(const std::string& aDigits, long aExponent, bool aNegative, int64_t& aOut) {
    const uint64_t limit = static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) + (aNegative ? 1 : 0);
    size_t integerDigits = aDigits.size();
    long zeros = 0;
    if (aExponent >= 0) {
        zeros = aExponent;
    } else if (static_cast<size_t>(-aExponent) >= aDigits.size()) {
        integerDigits = 0;
    } else {
        integerDigits = aDigits.size() - static_cast<size_t>(-aExponent);
    }
    uint64_t value = 0;
    for (size_t i = 0; i < integerDigits; ++i) {
        if (!AppendDigit(value, static_cast<unsigned>(aDigits[i] - '0'), limit)) return false;
    }
    for (long i = 0; i < zeros; ++i) {
        if (value == 0) break;
        if (!AppendDigit(value, 0, limit)) return false;
    }
    // Rounding on the dropped digits: first dropped digit, then any non-zero after it.
    std::string dropped;
    if (aExponent < 0) {
        const size_t leadingZeros =
            static_cast<size_t>(-aExponent) > aDigits.size() ? static_cast<size_t>(-aExponent) - aDigits.size() : 0;
        dropped.assign(leadingZeros, '0');
        dropped += aDigits.substr(integerDigits);
    }
    if (!dropped.empty()) {
        const char first = dropped[0];
        const bool restNonZero = dropped.find_first_not_of('0', 1) != std::string::npos;
        bool up = false;
        if (first > '5' || (first == '5' && restNonZero)) {
            up = true;
        } else if (first == '5') {
            up = (value % 2) == 1;
        }
        if (up) {
            if (value == limit) return false;
            ++value;
        }
    }
    // Two's complement wrap-around gives INT64_MIN for a magnitude of 2^63.
    aOut = static_cast<int64_t>(aNegative ? 0 - value : value);
    return true;
}

// Amounts as hosts write them ("12.5") need neither rounding nor a range
// check: read straight, without the digit string of the general way.
constexpr size_t kPlainIntegerDigits = 14;
constexpr size_t kPlainFractionDigits = 4;

// Ten-thousandths of a plain amount of at most 14 integer and 4 fraction
// digits, which always fit.
int64_t PlainAmount(std::string_view aInteger, std::string_view aFraction, bool aNegative) {
    int64_t value = 0;
    for (const char c : aInteger) value = value * 10 + (c - '0');
    for (const char c : aFraction) value = value * 10 + (c - '0');
    for (size_t i = aFraction.size(); i < kPlainFractionDigits; ++i) value *= 10;
    return aNegative ? -value : value;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A plain amount with no sign but '-', no blanks, no exponent and at least
// one digit either side of a point, read in one pass; false for any other
// text, which the general way reads.
bool ReadPlainAmount(std::string_view aText, int64_t& aValue) {
    const bool negative = aText.starts_with('-');
    size_t i = negative ? 1 : 0;
    uint64_t value = 0;
    const size_t integerStart = i;
    for (; i < aText.size() && IsDigit(aText[i]); ++i) value = value * 10 + static_cast<uint64_t>(aText[i] - '0');
    const size_t integerDigits = i - integerStart;
    if (integerDigits == 0 || integerDigits > kPlainIntegerDigits) return false;
    size_t fractionDigits = 0;
    if (i < aText.size() && aText[i] == '.') {
        for (++i; i < aText.size() && IsDigit(aText[i]); ++i, ++fractionDigits) {
            value = value * 10 + static_cast<uint64_t>(aText[i] - '0');
        }
        if (fractionDigits == 0 || fractionDigits > kPlainFractionDigits) return false;
    }
    if (i != aText.size()) return false;
    for (; fractionDigits < kPlainFractionDigits; ++fractionDigits) value *= 10;
    aValue = negative ? -static_cast<int64_t>(value) : static_cast<int64_t>(value);
    return true;
}

}  // namespace

Currency Currency::FromDouble(double aValue) {
    if (!std::isfinite(aValue)) {
        throw Error("Invalid currency value");
    }
    const double scaled = aValue * kScale;
    if (std::fabs(scaled) >= 9.2233720368547758e18) {
        throw Error(kOutOfRange);
    }
    return Currency(static_cast<int64_t>(std::nearbyint(scaled)));
}

Currency Currency::Parse(std::string_view aText) {
    // Most amounts are plain ("1.25"): the general way took 146 instructions
    // for one, this way 94.
    if (int64_t plain = 0; ReadPlainAmount(aText, plain)) return Currency(plain);
    const auto fail = [&]() { return Error("'" + std::string(aText) + "' is not a valid currency value"); };
    size_t i = 0;
    const size_t n = aText.size();
    const auto digitsFrom = [&](size_t aStart) {
        while (i < n && aText[i] >= '0' && aText[i] <= '9') ++i;
        return aText.substr(aStart, i - aStart);
    };
    while (i < n && IsBlank(aText[i])) ++i;
    bool negative = false;
    if (i < n && (aText[i] == '+' || aText[i] == '-')) {
        negative = aText[i] == '-';
        ++i;
    }
    const std::string_view integer = digitsFrom(i);
    std::string_view fraction;
    if (i < n && aText[i] == '.') fraction = digitsFrom(++i);
    if (integer.empty() && fraction.empty()) throw fail();
    long exponent = 0;
    if (i < n && (aText[i] == 'e' || aText[i] == 'E')) {
        ++i;
        bool expNegative = false;
        if (i < n && (aText[i] == '+' || aText[i] == '-')) {
            expNegative = aText[i] == '-';
            ++i;
        }
        if (i >= n || aText[i] < '0' || aText[i] > '9') throw fail();
        long e = 0;
        while (i < n && aText[i] >= '0' && aText[i] <= '9') {
            if (e < 100000) e = e * 10 + (aText[i] - '0');
            ++i;
        }
        exponent = expNegative ? -e : e;
    }
    while (i < n && IsBlank(aText[i])) ++i;
    if (i != n) throw fail();
    if (exponent == 0 && integer.size() <= kPlainIntegerDigits && fraction.size() <= kPlainFractionDigits) {
        return Currency(PlainAmount(integer, fraction, negative));
    }
    std::string digits = std::string(integer) + std::string(fraction);
    const size_t firstNonZero = digits.find_first_not_of('0');
    if (firstNonZero == std::string::npos) return Currency();
    digits.erase(0, firstNonZero);
    int64_t raw = 0;
    if (!ScaleToInteger(digits, exponent - static_cast<long>(fraction.size()) + 4, negative, raw)) {
        throw Error("'" + std::string(aText) + "' is out of the currency range");
    }
    return Currency(raw);
}

// Rounded on the integer rather than on its text: every printed amount
// passes here, and the text round trip took 2.6 times the instructions.
// Written backwards into a buffer: to_string and the inserts took 270
// instructions an amount, this way 180.
std::string Currency::ToFixed(int aDecimals) const {
    if (aDecimals < 0) throw Error("Negative number of decimals");
    const uint64_t magnitude = fValue < 0 ? 0 - static_cast<uint64_t>(fValue) : static_cast<uint64_t>(fValue);
    uint64_t scaled = magnitude;
    int kept = 4;
    for (; kept > aDecimals; --kept) {
        const uint64_t rest = scaled % 10;
        scaled /= 10;
        if (kept == aDecimals + 1 && rest >= 5) ++scaled;
    }
    const bool negative = fValue < 0 && scaled != 0;
    // Sign, 20 digits and the point.
    char buffer[24];
    char* const end = buffer + sizeof buffer;
    char* first = end;
    for (int i = 0; i < kept; ++i, scaled /= 10) *--first = static_cast<char>('0' + scaled % 10);
    if (kept > 0) *--first = '.';
    do {
        *--first = static_cast<char>('0' + scaled % 10);
        scaled /= 10;
    } while (scaled != 0);
    if (negative) *--first = '-';
    std::string out(first, end);
    // Up to four decimals (most amounts) there is nothing to pad.
    if (aDecimals > kept) out.append(static_cast<size_t>(aDecimals - kept), '0');
    return out;
}

std::string Currency::ToGeneral(char aDecimalSeparator) const {
    const bool negative = fValue < 0;
    const uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(fValue) : static_cast<uint64_t>(fValue);
    const uint64_t units = magnitude / kScale;
    const uint64_t fraction = magnitude % kScale;
    std::string out = negative ? "-" : "";
    out += std::to_string(units);
    if (fraction != 0) {
        std::string f = std::to_string(fraction);
        f.insert(0, 4 - f.size(), '0');
        while (!f.empty() && f.back() == '0') f.pop_back();
        out += aDecimalSeparator;
        out += f;
    }
    return out;
}

std::string RoundDecimalText(std::string_view aText, int aDecimals) {
    bool negative = false;
    size_t i = 0;
    if (i < aText.size() && (aText[i] == '-' || aText[i] == '+')) {
        negative = aText[i] == '-';
        ++i;
    }
    std::string integer;
    std::string fraction;
    for (; i < aText.size() && aText[i] != '.'; ++i) integer += aText[i];
    if (i < aText.size()) fraction = std::string(aText.substr(i + 1));
    if (integer.empty()) integer = "0";
    const size_t keep = static_cast<size_t>(aDecimals);
    bool up = fraction.size() > keep && fraction[keep] >= '5';
    fraction.resize(keep, '0');
    std::string digits = integer + fraction;
    if (up) {
        size_t p = digits.size();
        while (p > 0) {
            --p;
            if (digits[p] == '9') {
                digits[p] = '0';
            } else {
                ++digits[p];
                up = false;
                break;
            }
        }
        if (up) digits.insert(digits.begin(), '1');
    }
    std::string out = digits.substr(0, digits.size() - keep);
    if (keep > 0) out += "." + digits.substr(digits.size() - keep);
    if (negative && digits.find_first_not_of('0') != std::string::npos) out.insert(out.begin(), '-');
    return out;
}

std::string ShortestDecimalText(double aValue) {
    // The fixed form of a large double has over 300 digits, a subnormal over
    // 320 decimals.
    char buffer[512];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, aValue, std::chars_format::fixed);
    if (result.ec != std::errc()) {
        throw Error("Number too long to write");
    }
    return std::string(buffer, result.ptr);
}

}  // namespace zn
