#pragma once

#include <string>
#include <string_view>

#include "types/currency.h"

namespace zn {

// Fixed-width number text for printer data fields: aDecimals decimals
// (halves away from zero), "." replaced by aSeparator, zero-filled to the
// last aWidth characters; with aSigned the first character is the sign.
std::string FormatNumber(double aValue, int aWidth, int aDecimals, std::string_view aSeparator, bool aSigned);
std::string FormatNumber(Currency aValue, int aWidth, int aDecimals, std::string_view aSeparator, bool aSigned);

}  // namespace zn
