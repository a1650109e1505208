#pragma once

#include <string>
#include <string_view>

namespace zn {

// Days since 1899-12-30 00:00 local time; the fraction is the time of day.
// 0 stands for a missing date.
using TDateTime = double;
using TDate = double;

struct DateTimeParts {
    int year = 1899, month = 12, day = 30;
    int hour = 0, minute = 0, second = 0, millisecond = 0;
};

bool IsValidDate(int aYear, int aMonth, int aDay);
bool IsValidTime(int aHour, int aMinute, int aSecond, int aMillisecond);
// Raise zn::Error for a date or time that does not exist.
TDateTime EncodeDate(int aYear, int aMonth, int aDay);
TDateTime EncodeTime(int aHour, int aMinute, int aSecond, int aMillisecond = 0);
TDateTime EncodeDateTime(const DateTimeParts& aParts);
DateTimeParts DecodeDateTime(TDateTime aValue);

// Appends aValue as printf's "%0<aWidth>d" writes it: a sign, then the
// digits padded with zeros to aWidth characters in all.
void AppendZeroPadded(std::string& aOut, int aValue, size_t aWidth);

// yyyy-mm-ddThh:nn:ss, with ".zzz" when aWithMilliseconds.
std::string FormatISODateTime(TDateTime aValue, bool aWithMilliseconds = false);
// Fixed positions; raises "DateTime Format invalid: [text]".
TDateTime ParseISODateTime(std::string_view aText);

}  // namespace zn
