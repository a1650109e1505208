#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zn {

// An 8-bit grey image, row by row from the top, 0 black and 255 white.
struct znBitmap {
    int32_t Width = 0;
    int32_t Height = 0;
    std::vector<uint8_t> Pixels;

    bool Empty() const { return Width <= 0 || Height <= 0; }
    uint8_t At(int32_t aX, int32_t aY) const { return Pixels[static_cast<size_t>(aY) * Width + aX]; }
};

}  // namespace zn
