#pragma once

#include <string>

namespace zn {

// The library's string table: the release information, identifiers from
// 10000 up, each entry KEY "=" value. Empty text for an identifier that is
// not in the table.
std::string LoadResourceString(int aId);

}  // namespace zn
