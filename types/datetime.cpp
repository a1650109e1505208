/*
 * Converts between TDateTime day counts and calendar parts, and writes and reads fixed-position
 * ISO text. EncodeDate turns a date into days since 1970 with DaysFromCivil and shifts them by
 * kEpochOffset, and EncodeTime supplies the day fraction. DecodeDateTime splits the whole and
 * fractional parts, rounds the fraction to milliseconds and maps the day back with CivilFromDays.
 * FormatISODateTime writes the decoded fields with AppendZeroPadded. ParseISODateTime reads fixed
 * positions with ReadNumber, validates them and encodes them through EncodeDateTime.
 */
#include "types/datetime.h"

#include <cmath>
#include <iterator>
#include <string>

#include "types/error.h"

namespace zn {

namespace {

// Days from 1970-01-01 of a proleptic Gregorian date.
long DaysFromCivil(long y, unsigned m, unsigned d) {
    // Counts years from March so the leap day falls last. For 1970-01-01: y becomes 1969, era 4,
    // yoe 369, doy 306 and doe 135080, giving 4*146097+135080-719468 = 0.
    y -= m <= 2;
    // Floors the 400-year era for negative years, where plain division would round toward zero.
    const long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long>(doe) - 719468;
}

void CivilFromDays(long z, int& y, int& m, int& d) {
    // Shifts the count to start at 0000-03-01, undoing the final subtraction in DaysFromCivil.
    z += 719468;
    const long era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long yy = static_cast<long>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    // Month indices 10 and 11 (January and February) belong to the next civil year.
    y = static_cast<int>(yy + (m <= 2));
}

constexpr long kEpochOffset = 25569;  // 1970-01-01 as a TDateTime
constexpr double kMsPerDay = 86400000.0;

// Reads exactly aCount digits at aFrom and accepts no sign. On a short text or a non-digit it
// returns false and leaves aOut untouched.
bool ReadNumber(std::string_view aText, size_t aFrom, size_t aCount, int& aOut) {
    if (aFrom + aCount > aText.size()) return false;
    int v = 0;
    for (size_t i = aFrom; i < aFrom + aCount; ++i) {
        if (aText[i] < '0' || aText[i] > '9') return false;
        v = v * 10 + (aText[i] - '0');
    }
    aOut = v;
    return true;
}


}  // namespace

void AppendZeroPadded(std::string& aOut, int aValue, size_t aWidth) {
    char digits[12];
    char* const end = std::end(digits);
    char* first = end;
    // Negating in unsigned arithmetic also gives the magnitude of INT_MIN, whose ten digits fit in
    // the twelve-char buffer.
    unsigned magnitude = aValue < 0 ? 0u - static_cast<unsigned>(aValue) : static_cast<unsigned>(aValue);
    do {
        *--first = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    // The sign counts toward aWidth, so -5 at width 3 gives "-05".
    const size_t length = static_cast<size_t>(end - first) + (aValue < 0 ? 1 : 0);
    if (aValue < 0) aOut += '-';
    if (length < aWidth) aOut.append(aWidth - length, '0');
    aOut.append(first, end);
}

bool IsValidDate(int aYear, int aMonth, int aDay) {
    if (aYear < 1 || aYear > 9999 || aMonth < 1 || aMonth > 12 || aDay < 1) return false;
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Gregorian rule: 1900 is not a leap year, but 2000 is.
    const bool leap = (aYear % 4 == 0 && aYear % 100 != 0) || aYear % 400 == 0;
    return aDay <= kDays[aMonth - 1] + ((aMonth == 2 && leap) ? 1 : 0);
}

bool IsValidTime(int aHour, int aMinute, int aSecond, int aMillisecond) {
    return aHour >= 0 && aHour < 24 && aMinute >= 0 && aMinute < 60 && aSecond >= 0 && aSecond < 60 &&
           aMillisecond >= 0 && aMillisecond < 1000;
}

TDateTime EncodeDate(int aYear, int aMonth, int aDay) {
    if (!IsValidDate(aYear, aMonth, aDay)) throw Error("Invalid argument to date encode");
    return static_cast<double>(DaysFromCivil(aYear, static_cast<unsigned>(aMonth), static_cast<unsigned>(aDay)) +
                               kEpochOffset);
}

TDateTime EncodeTime(int aHour, int aMinute, int aSecond, int aMillisecond) {
    if (!IsValidTime(aHour, aMinute, aSecond, aMillisecond)) throw Error("Invalid argument to time encode");
    // For example, 12:00:00.000 gives 43200000 / 86400000 = 0.5.
    return ((aHour * 3600.0 + aMinute * 60.0 + aSecond) * 1000.0 + aMillisecond) / kMsPerDay;
}

TDateTime EncodeDateTime(const DateTimeParts& aParts) {
    const TDateTime date = EncodeDate(aParts.year, aParts.month, aParts.day);
    const TDateTime time = EncodeTime(aParts.hour, aParts.minute, aParts.second, aParts.millisecond);
    // Before the epoch the time of day counts away from zero.
    return date < 0 ? date - time : date + time;
}

DateTimeParts DecodeDateTime(TDateTime aValue) {
    DateTimeParts p;
    double whole = std::trunc(aValue);
    // Uses the fraction's magnitude, matching EncodeDateTime, which counts times before the epoch
    // away from zero.
    long long ms = std::llround(std::fabs(aValue - whole) * kMsPerDay);
    // Rounding can reach a whole day, for example with a fraction of 0.9999999999. The day then
    // carries outward and the time becomes 00:00:00.000.
    if (ms >= static_cast<long long>(kMsPerDay)) {
        ms -= static_cast<long long>(kMsPerDay);
        whole += aValue < 0 ? -1 : 1;
    }
    CivilFromDays(static_cast<long>(whole) - kEpochOffset, p.year, p.month, p.day);
    p.hour = static_cast<int>(ms / 3600000);
    p.minute = static_cast<int>(ms / 60000 % 60);
    p.second = static_cast<int>(ms / 1000 % 60);
    p.millisecond = static_cast<int>(ms % 1000);
    return p;
}

// Every answer carries two dates: with snprintf one took 3.2K instructions,
// this way 1.2K.
std::string FormatISODateTime(TDateTime aValue, bool aWithMilliseconds) {
    const DateTimeParts p = DecodeDateTime(aValue);
    std::string text;
    // Fits the 23 characters of yyyy-mm-ddThh:nn:ss.zzz.
    text.reserve(24);
    AppendZeroPadded(text, p.year, 4);
    text += '-';
    AppendZeroPadded(text, p.month, 2);
    text += '-';
    AppendZeroPadded(text, p.day, 2);
    text += 'T';
    AppendZeroPadded(text, p.hour, 2);
    text += ':';
    AppendZeroPadded(text, p.minute, 2);
    text += ':';
    AppendZeroPadded(text, p.second, 2);
    if (aWithMilliseconds) {
        text += '.';
        AppendZeroPadded(text, p.millisecond, 3);
    }
    return text;
}

TDateTime ParseISODateTime(std::string_view aText) {
    DateTimeParts p;
    // Fields sit at fixed offsets 0, 5, 8, 11, 14 and 17; the characters between them are not
    // read.
    const bool ok = ReadNumber(aText, 0, 4, p.year) && ReadNumber(aText, 5, 2, p.month) &&
                    ReadNumber(aText, 8, 2, p.day) && ReadNumber(aText, 11, 2, p.hour) &&
                    ReadNumber(aText, 14, 2, p.minute) && ReadNumber(aText, 17, 2, p.second);
    // Checks the time with milliseconds taken as 0, because they are read only afterwards.
    if (!ok || !IsValidDate(p.year, p.month, p.day) || !IsValidTime(p.hour, p.minute, p.second, 0)) {
        throw Error("DateTime Format invalid: [" + std::string(aText) + "]");
    }
    // Milliseconds: up to three digits from position 21; anything else is 0.
    if (aText.size() > 20) {
        const std::string_view ms = aText.substr(20, 3);
        int v = 0;
        // Up to three digits are read as a plain number, so ".5" yields 5 ms, not 500. Any
        // non-digit among them gives 0, and text after them is ignored.
        bool digits = !ms.empty();
        for (char c : ms) {
            if (c < '0' || c > '9') {
                digits = false;
                break;
            }
            v = v * 10 + (c - '0');
        }
        p.millisecond = digits ? v : 0;
    }
    return EncodeDateTime(p);
}

}  // namespace zn
