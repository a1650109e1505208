#pragma once

#include <string>
#include <string_view>

#include "types/currency.h"
#include "types/datetime.h"

namespace zn {

// The user's regional settings, read from the process environment's locale
// (LC_ALL, then LC_NUMERIC / LC_TIME, then LANG) without touching the
// host's own locale.
struct RegionalSettings {
    std::string decimalSeparator = ".";
    std::string thousandSeparator;
    // Pattern in d/m/y letters: "dd/mm/yyyy", "mm/dd/yy" ...
    std::string shortDateFormat = "mm/dd/yy";
    std::string timeSeparator = ":";
};

RegionalSettings GetRegionalSettings();

// Tests replace the settings; ResetRegionalSettings reads the environment
// again (also the casing locale).
void SetRegionalSettingsForTesting(const RegionalSettings& aSettings);
void ResetRegionalSettings();

// A date in the short date format of the regional settings.
std::string FormatShortDate(TDate aDate);
std::string FormatShortDate(TDate aDate, const RegionalSettings& aSettings);

// aDecimals decimals with the regional decimal and thousands separators.
std::string FormatRegionalNumber(Currency aValue, int aDecimals);

// Case conversion of UTF-8 text with the user's locale.
std::string LocaleLowerCase(std::string_view aText);
std::string LocaleUpperCase(std::string_view aText);

}  // namespace zn
