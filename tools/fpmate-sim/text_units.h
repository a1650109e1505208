#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace fpmate {

// The printer counts characters of its UTF-8 texts in UTF-16 units: a
// character beyond the basic plane takes two columns' worth of count.
size_t Utf16Length(std::string_view aText);
// The leading whole characters that fit into aCount units.
std::string Utf16Left(std::string_view aText, size_t aCount);
// Blanks added on the right up to aWidth units; a longer text stays whole.
std::string Utf16PadRight(std::string_view aText, size_t aWidth);

}  // namespace fpmate
