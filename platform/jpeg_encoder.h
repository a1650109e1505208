#pragma once

#include <cstdint>
#include <vector>

#include "types/bitmap.h"

namespace zn {

// libjpeg's own default quality.
constexpr int kDefaultJpegQuality = 75;

// The bitmap as a greyscale JPEG file of the given quality (1..100).
// Raises with libjpeg's message when compression fails.
std::vector<uint8_t> EncodeJpeg(const znBitmap& aBitmap, int aQuality);

}  // namespace zn
