#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zn {

// Fixed-width fields of printer answers and commands. Positions are 1-based
// and count UTF-16 units, as the printer's records do.

// aLength characters from aPosition on; shorter (or empty) past the end.
std::string AnswerField(std::string_view aText, size_t aPosition, size_t aLength);
// The field as a decimal integer; raises the integer conversion error when it
// is not one (an answer cut short included).
int32_t AnswerInteger(std::string_view aText, size_t aPosition, size_t aLength);
// A non-negative integer zero-padded to two or four digits; a value that does
// not fit raises the field error naming aElement.
std::string Num2(std::string_view aElement, int32_t aValue);
std::string Num4(std::string_view aElement, int32_t aValue);
// Without the blanks and control characters at both ends.
std::string TrimBlanks(std::string_view aText);

}  // namespace zn
