#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "types/currency.h"
#include "types/datetime.h"

namespace fpmate {

// The printer's paper is 46 characters wide; texts count UTF-16 units.
constexpr size_t kLineWidth = 46;

// Control characters (the blank-line marker U+007F among them) print as blanks.
std::string PrintableText(std::string_view aText);
// Printable text cut to the paper width.
std::string FitLine(std::string_view aText);
std::string Center(std::string_view aText);
// aLeft and aRight on one line, aRight flush with the right edge; aLeft is
// cut when both do not fit.
std::string LeftRight(std::string_view aLeft, std::string_view aRight);

// Amounts as the printer prints them: "1.234,56", "-0,50".
std::string FormatAmount(zn::Currency aValue);
// Quantities without trailing zeros: "2", "1,5", "0,375".
std::string FormatQuantity(zn::Currency aValue);
// Rates such as "22%", "5,5%".
std::string FormatRate(int aHundredths);
std::string ZeroPad(int64_t aValue, int aWidth);
// dd-mm-yyyy hh:nn
std::string FormatPrintedDateTime(zn::TDateTime aValue);
// dd-mm-yyyy
std::string FormatPrintedDate(zn::TDateTime aValue);

// Amount arithmetic in cents, halves away from zero.
int64_t ToCents(zn::Currency aValue);
zn::Currency FromCents(int64_t aCents);
zn::Currency RoundToCents(zn::Currency aValue);
// aValue * aNumerator / aDenominator rounded to cents.
zn::Currency ScaleToCents(zn::Currency aValue, int64_t aNumerator, int64_t aDenominator);
// aQuantity * aUnitPrice rounded to cents.
zn::Currency MultiplyToCents(zn::Currency aQuantity, zn::Currency aUnitPrice);

std::string HtmlEscape(std::string_view aText);

}  // namespace fpmate
