#pragma once

#include <string>
#include <string_view>

#include "znrp/znrp.h"

namespace zn {

// UTF-8 text of a BSTR (NULL is the empty text).
std::string BstrToUtf8(BSTR aText);
// A new BSTR for a UTF-8 text; the empty text gives NULL.
BSTR Utf8ToBstr(std::string_view aText);

}  // namespace zn
