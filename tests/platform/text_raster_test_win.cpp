#include <gtest/gtest.h>

#include "platform/text_raster.h"

namespace zn {
namespace {

TEST(TextRaster, MonospacedCourierAtTenPoints) {
    const tZN_TextRaster raster("Courier", 10);
    const int32_t one = raster.TextWidth(u"X");
    EXPECT_GT(one, 4);
    EXPECT_EQ(raster.TextWidth(u"XXXX"), 4 * one);
    EXPECT_EQ(raster.TextWidth(u"iiii"), 4 * one);
    EXPECT_GT(raster.TextHeight(u"X"), 10);
    EXPECT_EQ(raster.TextHeight(u"."), raster.TextHeight(u"X"));
}

TEST(TextRaster, DrawsBlackOnWhiteWhereTheLineIs) {
    const tZN_TextRaster raster("Courier", 10);
    const int32_t width = raster.TextWidth(u"TOTALE") + 20;
    const int32_t lineHeight = raster.TextHeight(u"X");
    const znBitmap picture = raster.Draw(width, 3 * lineHeight, {{10, lineHeight, u"TOTALE"}});
    ASSERT_EQ(picture.Width, width);
    ASSERT_EQ(picture.Height, 3 * lineHeight);
    int inkInLine = 0;
    int inkElsewhere = 0;
    for (int32_t y = 0; y < picture.Height; ++y) {
        for (int32_t x = 0; x < picture.Width; ++x) {
            if (picture.At(x, y) >= 128) continue;
            (y >= lineHeight && y < 2 * lineHeight && x >= 10 ? inkInLine : inkElsewhere)++;
        }
    }
    EXPECT_GT(inkInLine, 20);
    EXPECT_EQ(inkElsewhere, 0);
}

}  // namespace
}  // namespace zn
