#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace fpmate {

// A moment on the printer's clock: local time, no time zone, to the millisecond.
using PrinterTime = std::chrono::local_time<std::chrono::milliseconds>;

struct TimeParts {
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;
};

// Nothing when that date or time of day does not exist.
std::optional<PrinterTime> MakeTime(int aYear, int aMonth, int aDay, int aHour = 0, int aMinute = 0,
                                    int aSecond = 0);
TimeParts PartsOf(PrinterTime aTime);
// Midnight at the start of aTime's day.
PrinterTime DayOf(PrinterTime aTime);
bool SameDay(PrinterTime aFirst, PrinterTime aSecond);
// yyyy-mm-ddThh:nn:ss
std::string IsoText(PrinterTime aTime);
// The computer's local time.
PrinterTime ComputerNow();

// Milliseconds since 1970-01-01 00:00 local, as the state file keeps times.
long long MillisecondsOf(PrinterTime aTime);
PrinterTime FromMilliseconds(long long aMilliseconds);

}  // namespace fpmate
