#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zn {

// The UTF-8 text as bytes of the Windows code page aCodePage (1252, 850 ...);
// characters the code page lacks become "?". Code page 0 gives one byte per
// UTF-16 unit, its low 8 bits. Raises for a code page the system cannot
// convert to.
std::string EncodeCodePage(std::string_view aText, int32_t aCodePage);

}  // namespace zn
