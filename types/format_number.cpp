/*
 * Builds fixed-width texts for printer data fields. FormatNumber rounds the value to decimal text
 * (a double through its shortest text, a Currency through ToFixed) and passes it to
 * FormatFixedText, which swaps the point for the separator, zero-fills and cuts to the width, and
 * can overwrite the first character with the sign. The FormatField variants first reject negative
 * or oversized values through RaiseFieldOverflow, so the later cut never loses digits.
 * FormatDateField assembles its text from integer FormatField pieces.
 */
#include "types/format_number.h"

#include "types/error.h"
#include "types/unicode.h"

namespace zn {

namespace {

std::string FormatFixedText(const std::string& aFixed, bool aNegative, int aWidth, std::string_view aSeparator,
                            bool aSigned) {
    std::string text;
    for (char c : aFixed) {
        if (c == '.') {
            text += aSeparator;
        } else {
            text += c;
        }
    }
    const size_t first = text.find_first_not_of(" \t\r\n");
    const size_t last = text.find_last_not_of(" \t\r\n");
    // Trims surrounding blanks; text that is all blanks becomes empty.
    text = first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
    // Prepending aWidth zeros and keeping the last aWidth characters zero-fills short text and
    // cuts long text from the left. With no separator, "1.50" at width 6 becomes "000150", or
    // "+00150" when signed.
    std::string out(static_cast<size_t>(aWidth), '0');
    out += text;
    out = out.substr(out.size() - static_cast<size_t>(aWidth));
    if (aSigned && !out.empty()) out[0] = aNegative ? '-' : '+';
    return out;
}

[[noreturn]] void RaiseFieldOverflow(std::string_view aElement, const std::string& aValue, const std::string& aField) {
    throw Error(std::string(aElement) + " [" + aValue + "] does not fit the printer's field of " + aField);
}

std::string DigitsField(int aWidth) {
    return std::to_string(aWidth) + (aWidth == 1 ? " digit" : " digits");
}

// The digits of a fixed-point text without sign, point and leading zeros.
size_t SignificantDigits(const std::string& aFixed) {
    // Counting starts at the first nonzero digit and then takes every digit, so "0012.50" counts 4
    // and the decimals count toward the width.
    size_t count = 0;
    for (char c : aFixed) {
        if (c >= '1' && c <= '9') ++count;
        if (c == '0' && count > 0) ++count;
    }
    return count;
}

}  // namespace

std::string FormatField(std::string_view aElement, Currency aValue, int aWidth, int aDecimals) {
    const std::string fixed = aValue.ToFixed(aDecimals);
    // This check ensures the cut to aWidth in FormatNumber drops nothing. For example, 12.5 at
    // width 4 with 2 decimals gives "12.50", which has 4 digits and is written "1250".
    if (aValue < Currency() || SignificantDigits(fixed) > static_cast<size_t>(aWidth)) {
        RaiseFieldOverflow(aElement, fixed, DigitsField(aWidth));
    }
    return FormatNumber(aValue, aWidth, aDecimals, "", false);
}

std::string FormatField(std::string_view aElement, int64_t aValue, int aWidth) {
    const std::string text = std::to_string(aValue);
    if (aValue < 0 || text.size() > static_cast<size_t>(aWidth)) {
        RaiseFieldOverflow(aElement, text, DigitsField(aWidth));
    }
    // For example, 7 at width 3 gives "007".
    return std::string(static_cast<size_t>(aWidth) - text.size(), '0') + text;
}

std::string FormatCodeField(std::string_view aElement, const std::string& aCode, size_t aLength) {
    // The length is measured in UTF-16 units, not bytes.
    if (Utf16Length(aCode) > aLength) RaiseFieldOverflow(aElement, aCode, std::to_string(aLength) + " characters");
    return Utf16PadRight(aCode, aLength);
}

std::string FormatDateField(std::string_view aElement, TDateTime aValue, int aYearDigits, bool aWithTime) {
    const DateTimeParts parts = DecodeDateTime(aValue);
    const bool twoDigitYear = aYearDigits == 2;
    if (twoDigitYear && (parts.year < 2000 || parts.year > 2099)) {
        RaiseFieldOverflow(aElement, FormatISODateTime(aValue, false), "dates (years 2000 to 2099)");
    }
    // Writes day, month, then year: 2024-03-05 14:07 with a two-digit year gives "050324" followed
    // by "1407".
    std::string text = FormatField(aElement, parts.day, 2) + FormatField(aElement, parts.month, 2) +
                       FormatField(aElement, twoDigitYear ? parts.year % 100 : parts.year, aYearDigits);
    if (aWithTime) text += FormatField(aElement, parts.hour, 2) + FormatField(aElement, parts.minute, 2);
    return text;
}

std::string FormatNumber(double aValue, int aWidth, int aDecimals, std::string_view aSeparator, bool aSigned) {
    return FormatFixedText(RoundDecimalText(ShortestDecimalText(aValue), aDecimals), aValue < 0, aWidth, aSeparator,
                           aSigned);
}

std::string FormatNumber(Currency aValue, int aWidth, int aDecimals, std::string_view aSeparator, bool aSigned) {
    return FormatFixedText(aValue.ToFixed(aDecimals), aValue < Currency(), aWidth, aSeparator, aSigned);
}

}  // namespace zn
