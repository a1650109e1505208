/*
 * Formats numbers and short dates with the separators and d/m/y pattern of RegionalSettings.
 * Numbers are first written by Currency::ToFixed. Their integer digits are then regrouped in
 * threes around the thousands separator, and the point becomes the decimal separator. Dates are
 * decoded into parts, and the pattern is walked one run of equal letters at a time.
 */
#include "platform/regional_settings.h"

#include <algorithm>

namespace zn {

namespace {

// Zero-pads to at least aDigits but never cuts: 7 with 2 gives "07", and 2024 with 2 stays "2024".
void AppendNumber(std::string& aText, int aValue, int aDigits) {
    std::string digits = std::to_string(aValue);
    if (static_cast<int>(digits.size()) < aDigits) {
        aText.append(aDigits - digits.size(), '0');
    }
    aText += digits;
}

}  // namespace

std::string FormatRegionalNumber(Currency aValue, int aDecimals) {
    const RegionalSettings settings = GetRegionalSettings();
    const std::string fixed = aValue.ToFixed(aDecimals);
    const size_t signLength = fixed.front() == '-' ? 1 : 0;
    // Without a point (aDecimals 0), find gives npos, which is clamped to the length so all of it
    // counts as integer digits.
    const size_t point = std::min(fixed.find('.'), fixed.size());
    const std::string digits = fixed.substr(signLength, point - signLength);
    std::string text = fixed.substr(0, signLength);
    for (size_t i = 0; i < digits.size(); ++i) {
        // A separator goes before each digit whose count of remaining digits is a multiple of
        // three. For "1234567" that is before positions 1 and 4: "1,234,567". An empty separator
        // gives no grouping.
        if (i > 0 && (digits.size() - i) % 3 == 0) {
            text += settings.thousandSeparator;
        }
        text += digits[i];
    }
    if (point < fixed.size()) {
        text += settings.decimalSeparator + fixed.substr(point + 1);
    }
    return text;
}

std::string FormatShortDate(TDate aDate) { return FormatShortDate(aDate, GetRegionalSettings()); }

std::string FormatShortDate(TDate aDate, const RegionalSettings& aSettings) {
    const DateTimeParts parts = DecodeDateTime(aDate);
    const std::string& pattern = aSettings.shortDateFormat;
    std::string text;
    for (size_t i = 0; i < pattern.size();) {
        const char letter = pattern[i];
        size_t run = 1;
        while (i + run < pattern.size() && pattern[i + run] == letter) {
            ++run;
        }
        switch (letter) {
            case 'd': AppendNumber(text, parts.day, run >= 2 ? 2 : 1); break;
            case 'm': AppendNumber(text, parts.month, run >= 2 ? 2 : 1); break;
            // "y" or "yy" gives the year modulo 100 in two digits (2025 gives "25"); three or more
            // letters give the full year padded to four.
            case 'y':
                if (run <= 2) {
                    AppendNumber(text, parts.year % 100, 2);
                } else {
                    AppendNumber(text, parts.year, 4);
                }
                break;
            // Any other character, including its whole run, is copied literally.
            default: text.append(run, letter); break;
        }
        i += run;
    }
    return text;
}

}  // namespace zn
