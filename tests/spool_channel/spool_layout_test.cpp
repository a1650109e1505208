/*
 * Checks that ComputeSpoolLayout gives the right scale and placement for a table of page and image
 * sizes, then that RenderSpoolPage draws the image at that placement. The page literals are
 * positional; the expected results treat the third and fourth values as offsets added to a centred
 * position.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "io/spool_layout.h"

namespace zn {
namespace {

// First case: X = (2400 - 600) / 2 + 50 = 950 and Y = (3300 - 300) / 2 + 60 = 1560. In the third
// case the width is capped at 500, so the height 100 × 500 / 300 = 166.7 is expected as 166.
TEST(SpoolLayout, ScaleSizeAndPlace) {
    const struct {
        const char* name;
        znPrinterPage page;
        int32_t imageWidth;
        int32_t imageHeight;
        double scale;
        int32_t x, y, width, height;
    } cases[] = {
        {"300 dpi draws pixel for pixel, centred past the margins", {2400, 3300, 50, 60, 300}, 600, 300, 1.0,
         950, 1560, 600, 300},
        {"600 dpi doubles", {4800, 6600, 100, 120, 600}, 300, 100, 2.0, 2200, 3320, 600, 200},
        {"600 dpi whose doubled width would not fit fills the width", {500, 6600, 0, 0, 600}, 300, 100, 500.0 / 300,
         0, 3217, 500, 166},
        {"203 dpi receipt roll reduces", {576, 2000, 0, 0, 203}, 300, 600, 203.0 / 300, 186, 797, 203, 406},
        {"too wide at 300 dpi fits the width", {576, 3000, 0, 0, 300}, 1152, 100, 0.5, 0, 1475, 576, 50},
        {"still too tall after fitting the width fits the height", {1000, 500, 10, 20, 300}, 500, 1000, 0.5, 385, 20,
         250, 500},
        {"exactly the printable area stays unscaled", {576, 300, 0, 0, 300}, 576, 300, 1.0, 0, 0, 576, 300},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const znSpoolLayout layout = ComputeSpoolLayout(c.page, c.imageWidth, c.imageHeight);
        EXPECT_DOUBLE_EQ(layout.Scale, c.scale);
        EXPECT_EQ(layout.Stretched(), c.scale != 1.0);
        EXPECT_EQ(layout.X, c.x);
        EXPECT_EQ(layout.Y, c.y);
        EXPECT_EQ(layout.Width, c.width);
        EXPECT_EQ(layout.Height, c.height);
    }
}

// Turns the bitmap into rows so that a mismatch prints as a readable grid; row y holds At(0, y)
// through At(Width - 1, y).
std::vector<std::vector<int>> Rows(const znBitmap& aBitmap) {
    std::vector<std::vector<int>> rows(static_cast<size_t>(aBitmap.Height));
    for (int32_t y = 0; y < aBitmap.Height; ++y) {
        for (int32_t x = 0; x < aBitmap.Width; ++x) rows[static_cast<size_t>(y)].push_back(aBitmap.At(x, y));
    }
    return rows;
}

// The output is the 8 × 4 page. X 5 and Y 2 land at column 5 - 3 = 2 and row 2 - 1 = 1, so drawing
// subtracts the page offsets. Each pixel the doubled image does not cover is 255.
TEST(SpoolLayout, PageIsThePrintableAreaWithTheImageStretchedIntoPlace) {
    const znPrinterPage page{8, 4, 3, 1, 600};
    const znBitmap image{2, 1, {0, 128}};
    const znSpoolLayout layout = ComputeSpoolLayout(page, image.Width, image.Height);
    ASSERT_EQ(layout.X, 5);
    ASSERT_EQ(layout.Y, 2);
    const std::vector<std::vector<int>> expected = {
        {255, 255, 255, 255, 255, 255, 255, 255},
        {255, 255, 0, 0, 128, 128, 255, 255},
        {255, 255, 0, 0, 128, 128, 255, 255},
        {255, 255, 255, 255, 255, 255, 255, 255},
    };
    EXPECT_EQ(Rows(RenderSpoolPage(page, layout, image)), expected);
}

// The leftover space is 2 columns and 1 row, so X is 1 and the odd row falls below the image, with
// Y 0.
TEST(SpoolLayout, UnscaledImageIsCopiedPixelForPixel) {
    const znPrinterPage page{4, 3, 0, 0, 300};
    const znBitmap image{2, 2, {1, 2, 3, 4}};
    const znBitmap drawn = RenderSpoolPage(page, ComputeSpoolLayout(page, 2, 2), image);
    const std::vector<std::vector<int>> expected = {
        {255, 1, 2, 255},
        {255, 3, 4, 255},
        {255, 255, 255, 255},
    };
    EXPECT_EQ(Rows(drawn), expected);
}

}  // namespace
}  // namespace zn
