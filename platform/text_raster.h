#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/bitmap.h"

namespace zn {

// A line of text and the top-left point it is drawn at.
struct znTextLine {
    int32_t X = 0;
    int32_t Y = 0;
    std::u16string Text;
};

// Text drawn by the system's font engine: a font chosen by face name and
// point size at 96 dpi, black on a white picture.
class tZN_TextRaster {
public:
    // Raises when the system has no font for the face.
    tZN_TextRaster(const std::string& aFaceName, int32_t aPointSize);
    ~tZN_TextRaster();
    tZN_TextRaster(const tZN_TextRaster&) = delete;
    tZN_TextRaster& operator=(const tZN_TextRaster&) = delete;

    // Pixel width and height of a text in the font; the height is the
    // font's cell, whatever the letters.
    int32_t TextWidth(std::u16string_view aText) const;
    int32_t TextHeight(std::u16string_view aText) const;

    znBitmap Draw(int32_t aWidth, int32_t aHeight, const std::vector<znTextLine>& aLines) const;

private:
    struct Surface;
    std::unique_ptr<Surface> fSurface;
};

}  // namespace zn
