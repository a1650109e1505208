/*
 * Converts between printer clock moments (local time in milliseconds, no zone) and calendar
 * fields, text and stored millisecond counts. MakeTime is the checked way in and PartsOf the way
 * out. IsoText builds on PartsOf, and ComputerNow reads the host's local clock through MakeTime.
 */
#include "tools/fpmate-sim/printer_time.h"

#include <ctime>

namespace fpmate {

namespace {

using namespace std::chrono;

std::string TwoDigits(int aValue) {
    return (aValue < 10 ? "0" : "") + std::to_string(aValue);
}

// Pads with leading zeros up to four characters; longer numbers stay whole, so year 12345 prints
// all five digits.
std::string FourDigits(int aValue) {
    std::string text = std::to_string(aValue);
    return text.size() < 4 ? std::string(4 - text.size(), '0') + text : text;
}

}  // namespace

std::optional<PrinterTime> MakeTime(int aYear, int aMonth, int aDay, int aHour, int aMinute, int aSecond) {
    const year_month_day date{year(aYear), month(static_cast<unsigned>(aMonth)), day(static_cast<unsigned>(aDay))};
    // Month and day are checked for values below 1 here because casting a negative int to unsigned
    // wraps to a huge value; ok() then rejects days past the month's end, such as 31 in April.
    if (aMonth < 1 || aDay < 1 || !date.ok()) return std::nullopt;
    if (aHour < 0 || aHour > 23 || aMinute < 0 || aMinute > 59 || aSecond < 0 || aSecond > 59) return std::nullopt;
    return PrinterTime(local_days(date) + hours(aHour) + minutes(aMinute) + seconds(aSecond));
}

TimeParts PartsOf(PrinterTime aTime) {
    // Flooring, not truncating, keeps moments before 1970 on their own day, so the remainder
    // passed to hh_mm_ss is never negative.
    const local_days days = floor<std::chrono::days>(aTime);
    const year_month_day date(days);
    const hh_mm_ss<milliseconds> time(aTime - days);
    return {static_cast<int>(date.year()),
            static_cast<int>(static_cast<unsigned>(date.month())),
            static_cast<int>(static_cast<unsigned>(date.day())),
            static_cast<int>(time.hours().count()),
            static_cast<int>(time.minutes().count()),
            static_cast<int>(time.seconds().count()),
            static_cast<int>(time.subseconds().count())};
}

PrinterTime DayOf(PrinterTime aTime) {
    return floor<days>(aTime);
}

bool SameDay(PrinterTime aFirst, PrinterTime aSecond) {
    return DayOf(aFirst) == DayOf(aSecond);
}

std::string IsoText(PrinterTime aTime) {
    const TimeParts p = PartsOf(aTime);
    return FourDigits(p.year) + "-" + TwoDigits(p.month) + "-" + TwoDigits(p.day) + "T" + TwoDigits(p.hour) + ":" +
           TwoDigits(p.minute) + ":" + TwoDigits(p.second);
}

PrinterTime ComputerNow() {
    const auto now = system_clock::now();
    const std::time_t seconds = system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&seconds, &local);
    // A leap second shows as the second before it.
    const int second = local.tm_sec > 59 ? 59 : local.tm_sec;
    // The milliseconds come from the system clock's count, while the whole seconds come from the
    // local broken-down time, so both describe the same instant.
    const auto millis = duration_cast<milliseconds>(now.time_since_epoch()) % 1000;
    return *MakeTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, second) +
           millis;
}

long long MillisecondsOf(PrinterTime aTime) {
    return aTime.time_since_epoch().count();
}

PrinterTime FromMilliseconds(long long aMilliseconds) {
    return PrinterTime(milliseconds(aMilliseconds));
}

}  // namespace fpmate
