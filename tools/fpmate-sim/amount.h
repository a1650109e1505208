#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace fpmate {

// An amount as the printer keeps it: a signed count of ten-thousandths, so
// quantities and prices of three decimals multiply without loss.
class Amount {
public:
    static constexpr int64_t kScale = 10000;

    constexpr Amount() = default;
    static constexpr Amount FromRaw(int64_t aTenThousandths) { return Amount(aTenThousandths); }
    static constexpr Amount FromCents(int64_t aCents) { return Amount(aCents * 100); }
    static constexpr Amount FromUnits(int64_t aUnits) { return Amount(aUnits * kScale); }
    // Reads a number of a printer field: blanks, an optional sign, digits, and
    // a "." with at most aMaxDecimals digits after it; nothing when the text
    // is anything else or too large.
    static std::optional<Amount> Read(std::string_view aText, int aMaxDecimals);

    constexpr int64_t Raw() const { return fValue; }
    constexpr bool IsZero() const { return fValue == 0; }
    // Exactly aDecimals decimals after a "." (0 to 4), halves away from zero.
    std::string Fixed(int aDecimals) const;
    // No trailing zeros, no separator for whole amounts: "2", "1,5" with ','.
    std::string Shortest(char aSeparator) const;

    // Raise SimError instead of wrapping.
    Amount operator-() const { return Amount() - *this; }
    Amount operator+(Amount aOther) const;
    Amount operator-(Amount aOther) const;
    Amount& operator+=(Amount aOther) { return *this = *this + aOther; }
    Amount& operator-=(Amount aOther) { return *this = *this - aOther; }

    constexpr auto operator<=>(const Amount&) const = default;

private:
    constexpr explicit Amount(int64_t aValue) : fValue(aValue) {}
    int64_t fValue = 0;
};

// For test failure messages.
std::ostream& operator<<(std::ostream& aOut, Amount aValue);

}  // namespace fpmate
