#pragma once

#include <memory>
#include <string>

#include "types/bitmap.h"

namespace zn {

// Text in one font, drawn black on white into a grey bitmap. Sizes are
// pixels at the resolution the raster was made for.
class tZN_TextRaster {
public:
    // Raises "Font <face> not found" when the system has no such font.
    tZN_TextRaster(const std::string& aFace, int aPointSize, int aDpi);
    ~tZN_TextRaster();

    tZN_TextRaster(const tZN_TextRaster&) = delete;
    tZN_TextRaster& operator=(const tZN_TextRaster&) = delete;

    // From the top of a line to its baseline.
    int Ascent() const;
    // The font's cell, ascent plus descent, whatever the letters.
    int TextHeight() const;
    // aLine is UTF-16 without line breaks.
    int TextWidth(const std::u16string& aLine);
    // Darkens the pixels under the text; whatever falls outside is clipped.
    void DrawText(znBitmap& aBitmap, int aLeft, int aBaseline, const std::u16string& aLine);

private:
    struct tFont;
    std::unique_ptr<tFont> fFont;
};

}  // namespace zn
