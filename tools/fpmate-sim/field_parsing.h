#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "types/currency.h"
#include "types/datetime.h"

namespace fpmate {

// Readers of the printer's input fields. Each refuses malformed input with
// kStatusBadValue (or kStatusBadDate for dates), naming the field.

// Characters aFirst..aFirst+aLength-1 (1-based) of a fixed-width record.
std::string Field(std::string_view aData, size_t aFirst, size_t aLength, const char* aWhat);
// Digits only (no sign, no blanks), at most 9 of them.
int ParseDigits(std::string_view aText, const char* aWhat);
// A decimal number with "." separator; blanks around it are allowed.
zn::Currency ParseDecimal(std::string_view aText, const char* aWhat);
// The same, refusing negative values.
zn::Currency ParseNonNegative(std::string_view aText, const char* aWhat);
// "ddmmyy" or "ddmmyyyy" to a date.
zn::TDateTime ParseDayMonthYear(std::string_view aText, const char* aWhat);
// The required fixed-length record of a directIO command.
void RequireLength(std::string_view aData, size_t aMinimum, const char* aWhat);

}  // namespace fpmate
