#pragma once

#include <string>
#include <string_view>

#include "types/currency.h"
#include "types/datetime.h"

namespace zn {

// Fixed-width number text for printer data fields: aDecimals decimals
// (halves away from zero), "." replaced by aSeparator, zero-filled to the
// last aWidth characters; with aSigned the first character is the sign.
std::string FormatNumber(double aValue, int aWidth, int aDecimals, std::string_view aSeparator, bool aSigned);
std::string FormatNumber(Currency aValue, int aWidth, int aDecimals, std::string_view aSeparator, bool aSigned);

// Fields of printer commands, which must carry their value whole: unsigned,
// no separator, zero-filled to aWidth digits. A negative value or one with
// more digits raises an error naming aElement and the value, so that nothing
// cut reaches the printer.
std::string FormatField(std::string_view aElement, Currency aValue, int aWidth, int aDecimals);
std::string FormatField(std::string_view aElement, int64_t aValue, int aWidth);
// Day, month and year (aYearDigits 2 or 4) and, with aWithTime, hours and
// minutes. A two-digit year holds 2000 to 2099 only; a year outside raises
// the same error.
// A code blank-padded to aLength characters (UTF-16 units); a longer code
// raises the field error.
std::string FormatCodeField(std::string_view aElement, const std::string& aCode, size_t aLength);
std::string FormatDateField(std::string_view aElement, TDateTime aValue, int aYearDigits, bool aWithTime);

}  // namespace zn
