#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

#include "types/error.h"

namespace zn {

// Fixed-point amount: a signed 64-bit count of ten-thousandths. Sums and
// differences are exact; products and quotients go through floating point and
// are stored rounded to four decimals, halves to even.
class Currency {
public:
    static constexpr int64_t kScale = 10000;

    constexpr Currency() = default;

    static constexpr Currency FromRaw(int64_t aTenThousandths) { return Currency(aTenThousandths); }
    static constexpr Currency FromUnits(int64_t aUnits) { return Currency(aUnits * kScale); }
    // Rounds halves to even; raises zn::Error when out of range.
    static Currency FromDouble(double aValue);
    // Reads "." decimal text: blanks, sign, digits, fraction, exponent, blanks.
    // Rounds halves to even; raises zn::Error on malformed or overflowing text.
    static Currency Parse(std::string_view aText);

    constexpr int64_t Raw() const { return fValue; }
    double ToDouble() const { return static_cast<double>(fValue) / kScale; }
    constexpr bool IsZero() const { return fValue == 0; }

    // Exact decimal text with exactly aDecimals decimals ("." separator),
    // halves rounded away from zero.
    std::string ToFixed(int aDecimals) const;
    // Shortest general form: no trailing zeros, no point for whole amounts.
    std::string ToGeneral(char aDecimalSeparator = '.') const;

    // Sums and differences outside the 64-bit range raise zn::Error rather
    // than wrap into a wrong amount.
    constexpr Currency operator-() const { return Currency() - *this; }
    constexpr Currency operator+(Currency aOther) const {
        int64_t sum = 0;
        if (__builtin_add_overflow(fValue, aOther.fValue, &sum)) throw Error(kOutOfRange);
        return Currency(sum);
    }
    constexpr Currency operator-(Currency aOther) const {
        int64_t difference = 0;
        if (__builtin_sub_overflow(fValue, aOther.fValue, &difference)) throw Error(kOutOfRange);
        return Currency(difference);
    }
    Currency& operator+=(Currency aOther) { return *this = *this + aOther; }
    Currency& operator-=(Currency aOther) { return *this = *this - aOther; }
    Currency operator*(double aFactor) const { return FromDouble(ToDouble() * aFactor); }
    Currency operator/(double aDivisor) const { return FromDouble(ToDouble() / aDivisor); }

    constexpr auto operator<=>(const Currency&) const = default;

private:
    static constexpr const char* kOutOfRange = "Currency value out of range";

    constexpr explicit Currency(int64_t aValue) : fValue(aValue) {}
    int64_t fValue = 0;
};

// Rounds a plain decimal text ("-12.345", "7") to aDecimals decimals, halves
// away from zero, always writing exactly aDecimals decimals.
std::string RoundDecimalText(std::string_view aText, int aDecimals);

// The shortest decimal text that reads back as the same double.
std::string ShortestDecimalText(double aValue);

}  // namespace zn
