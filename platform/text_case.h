#pragma once

#include <string>
#include <string_view>

namespace zn {

// Lower-cases a UTF-8 text with the Unicode case rules of the C.UTF-8 locale
// (ASCII only when that locale is missing).
std::string LowerCaseText(std::string_view aText);

}  // namespace zn
