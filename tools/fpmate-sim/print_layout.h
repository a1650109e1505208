#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "tools/fpmate-sim/amount.h"
#include "tools/fpmate-sim/printer_time.h"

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
std::string FormatAmount(Amount aValue);
// Quantities without trailing zeros: "2", "1,5", "0,375".
std::string FormatQuantity(Amount aValue);
// Rates such as "22%", "5,5%".
std::string FormatRate(int aHundredths);
std::string ZeroPad(int64_t aValue, int aWidth);
// dd-mm-yyyy hh:nn
std::string FormatPrintedDateTime(PrinterTime aValue);
// dd-mm-yyyy
std::string FormatPrintedDate(PrinterTime aValue);

// Amount arithmetic in cents, halves away from zero.
int64_t ToCents(Amount aValue);
Amount FromCents(int64_t aCents);
// aValue * aNumerator / aDenominator rounded to cents.
Amount ScaleToCents(Amount aValue, int64_t aNumerator, int64_t aDenominator);
// aQuantity * aUnitPrice rounded to cents.
Amount MultiplyToCents(Amount aQuantity, Amount aUnitPrice);

std::string HtmlEscape(std::string_view aText);

}  // namespace fpmate
