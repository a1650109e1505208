/*
 * Checks a Windows text rasterizer through Courier at 10 points and 96 dpi. The first test
 * compares widths of wide and narrow letters and the line metrics. The second draws a word onto a
 * white picture three lines tall and expects dark pixels only inside the middle line's band.
 */
#include <gtest/gtest.h>

#include "platform/text_raster.h"

namespace zn {
namespace {

TEST(TextRaster, MonospacedCourierAtTenPoints) {
    tZN_TextRaster raster("Courier", 10, 96);
    const int one = raster.TextWidth(u"X");
    EXPECT_GT(one, 4);
    EXPECT_EQ(raster.TextWidth(u"XXXX"), 4 * one);
    // A proportional face would make "iiii" narrower than "XXXX", so equal widths show the face
    // really is monospaced.
    EXPECT_EQ(raster.TextWidth(u"iiii"), 4 * one);
    EXPECT_GT(raster.TextHeight(), 10);
    EXPECT_GT(raster.Ascent(), 0);
    EXPECT_LT(raster.Ascent(), raster.TextHeight());
}

TEST(TextRaster, DrawsBlackOnWhiteWhereTheLineIs) {
    tZN_TextRaster raster("Courier", 10, 96);
    const int width = raster.TextWidth(u"TOTALE") + 20;
    const int lineHeight = raster.TextHeight();
    znBitmap picture{width, 3 * lineHeight, std::vector<uint8_t>(static_cast<size_t>(width) * 3 * lineHeight, 255)};
    // The baseline sits one line down plus the ascent, so the glyphs belong in rows lineHeight to
    // 2*lineHeight and from x 10 on.
    raster.DrawText(picture, 10, lineHeight + raster.Ascent(), u"TOTALE");
    int inkInLine = 0;
    int inkElsewhere = 0;
    for (int32_t y = 0; y < picture.Height; ++y) {
        for (int32_t x = 0; x < picture.Width; ++x) {
            // Only samples darker than 128 count as ink, so faint antialiased edges are ignored.
            if (picture.At(x, y) >= 128) continue;
            (y >= lineHeight && y < 2 * lineHeight && x >= 10 ? inkInLine : inkElsewhere)++;
        }
    }
    EXPECT_GT(inkInLine, 20);
    EXPECT_EQ(inkElsewhere, 0);
}

}  // namespace
}  // namespace zn
