#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "tools/fpmate-sim/amount.h"
#include "tools/fpmate-sim/printer_time.h"

namespace fpmate {

// Decimals the attributes carry at most: quantities and prices three, amounts two.
constexpr int kPriceDecimals = 3;
constexpr int kAmountDecimals = 2;

// Readers of the printer's input fields. Each refuses malformed input with
// kStatusBadValue (or kStatusBadDate for dates), naming the field.

// Characters aFirst..aFirst+aLength-1 (1-based) of a fixed-width record.
std::string Field(std::string_view aData, size_t aFirst, size_t aLength, const char* aWhat);
// Digits only (no sign, no blanks), at most 9 of them.
int ParseDigits(std::string_view aText, const char* aWhat);
// A decimal number with "." separator and at most aDecimals decimals; blanks
// around it are allowed.
Amount ParseDecimal(std::string_view aText, int aDecimals, const char* aWhat);
// The same, refusing negative values.
Amount ParseNonNegative(std::string_view aText, int aDecimals, const char* aWhat);
// "ddmmyy" or "ddmmyyyy" to a date.
PrinterTime ParseDayMonthYear(std::string_view aText, const char* aWhat);
// The required fixed-length record of a directIO command.
void RequireLength(std::string_view aData, size_t aMinimum, const char* aWhat);

}  // namespace fpmate
