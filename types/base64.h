#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zn {

// Standard alphabet, '=' padding, no line breaks.
std::string Base64Encode(const uint8_t* aData, size_t aSize);
inline std::string Base64Encode(const std::vector<uint8_t>& aData) { return Base64Encode(aData.data(), aData.size()); }

}  // namespace zn
