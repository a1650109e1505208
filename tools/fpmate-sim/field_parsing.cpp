/*
 * Cuts fixed-width fields out of printer input and converts them to numbers, amounts and dates,
 * throwing Refusal with the field's name when the text does not fit. Field takes 1-based slices
 * after RequireLength or its own check has confirmed the record is long enough. ParseDigits,
 * ParseDecimal, ParseNonNegative and ParseDayMonthYear then convert the slices.
 */
#include "tools/fpmate-sim/field_parsing.h"

#include "types/error.h"
#include "tools/fpmate-sim/refusal.h"

namespace fpmate {

namespace {

// Empty text does not count as digits, so ParseDigits and the date check refuse "".
bool AllDigits(std::string_view aText) {
    if (aText.empty()) return false;
    for (char c : aText) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

}  // namespace

std::string Field(std::string_view aData, size_t aFirst, size_t aLength, const char* aWhat) {
    // aFirst is 1-based, so 0 is refused. The record must reach the field's last character:
    // Field(data, 41, 9) needs at least 49 characters.
    if (aFirst == 0 || aData.size() < aFirst - 1 + aLength) {
        throw Refusal(kStatusBadValue, std::string(aWhat) + ": record too short");
    }
    return std::string(aData.substr(aFirst - 1, aLength));
}

int ParseDigits(std::string_view aText, const char* aWhat) {
    // At most nine digits keeps the value at or below 999999999, inside int, so the accumulation
    // below cannot overflow.
    if (!AllDigits(aText) || aText.size() > 9) {
        throw Refusal(kStatusBadValue, std::string(aWhat) + ": '" + std::string(aText) + "' is not a number");
    }
    int value = 0;
    for (char c : aText) value = value * 10 + (c - '0');
    return value;
}

zn::Currency ParseDecimal(std::string_view aText, const char* aWhat) {
    bool plain = !aText.empty();
    for (char c : aText) {
        // Only blanks, digits, '.' and signs pass to zn::Currency::Parse. Any other character, or
        // a Parse error, ends in the same refusal.
        if (!(c == ' ' || c == '.' || c == '-' || c == '+' || (c >= '0' && c <= '9'))) plain = false;
    }
    if (plain) {
        try {
            return zn::Currency::Parse(aText);
        } catch (const zn::Error&) {
        }
    }
    throw Refusal(kStatusBadValue, std::string(aWhat) + ": '" + std::string(aText) + "' is not a number");
}

zn::Currency ParseNonNegative(std::string_view aText, const char* aWhat) {
    const zn::Currency value = ParseDecimal(aText, aWhat);
    if (value < zn::Currency()) {
        throw Refusal(kStatusBadValue, std::string(aWhat) + ": negative value " + std::string(aText));
    }
    return value;
}

zn::TDateTime ParseDayMonthYear(std::string_view aText, const char* aWhat) {
    if ((aText.size() != 6 && aText.size() != 8) || !AllDigits(aText)) {
        throw Refusal(kStatusBadDate, std::string(aWhat) + ": '" + std::string(aText) + "' is not a date");
    }
    const int day = ParseDigits(aText.substr(0, 2), aWhat);
    const int month = ParseDigits(aText.substr(2, 2), aWhat);
    int year = ParseDigits(aText.substr(4), aWhat);
    // A two-digit year is read as 20yy: "010124" is day 1, month 1, year 24 + 2000.
    if (aText.size() == 6) year += 2000;
    // All-digit text whose day and month do not form a calendar date is refused with
    // kStatusBadDate too.
    if (!zn::IsValidDate(year, month, day)) {
        throw Refusal(kStatusBadDate, std::string(aWhat) + ": '" + std::string(aText) + "' is not a date");
    }
    return zn::EncodeDate(year, month, day);
}

void RequireLength(std::string_view aData, size_t aMinimum, const char* aWhat) {
    if (aData.size() < aMinimum) {
        throw Refusal(kStatusBadValue, std::string(aWhat) + ": data of " + std::to_string(aData.size()) +
                                           " characters, " + std::to_string(aMinimum) + " expected");
    }
}

}  // namespace fpmate
