#pragma once

#include <cstdint>
#include <string_view>

namespace zn {

// Integer: optional leading blanks, optional sign, decimal digits, 32-bit range.
bool TryStrToInteger(std::string_view aText, int32_t& aValue);
// Raises "'<text>' is not a valid integer value".
int32_t StrToInteger(std::string_view aText);

}  // namespace zn
