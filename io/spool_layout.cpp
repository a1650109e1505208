/*
 * Places a 300 dpi image on a printer page and draws it there. ComputeSpoolLayout picks one scale,
 * first from the printer's dpi and then smaller when the image overflows the width or height, and
 * centres the result. RenderSpoolPage fills a white page of the printable size and copies image
 * pixels into the layout rectangle by nearest-neighbour sampling, clipping anything outside the
 * page.
 */
#include "io/spool_layout.h"

#include <cmath>

namespace zn {

znSpoolLayout ComputeSpoolLayout(const znPrinterPage& aPage, int32_t aImageWidth, int32_t aImageHeight) {
    znSpoolLayout layout;
    // A 600 dpi page gives scale 2. At 203 dpi the scale is about 0.677, so a 1000-pixel-wide
    // image would be about 677 wide; on a page 600 wide the width check lowers the scale to 0.6.
    layout.Scale = aPage.Dpi == 300 ? 1.0 : aPage.Dpi / 300.0;
    if (aImageWidth * layout.Scale > aPage.Width) {
        layout.Scale = static_cast<double>(aPage.Width) / aImageWidth;
    }
    // Each check can only lower the scale, so after the height check the image fits both ways and
    // keeps its proportions.
    if (aImageHeight * layout.Scale > aPage.Height) {
        layout.Scale = static_cast<double>(aPage.Height) / aImageHeight;
    }
    // Truncation drops the fraction, so a scaled width of 676.7 becomes 676.
    layout.Width = static_cast<int32_t>(std::trunc(aImageWidth * layout.Scale));
    layout.Height = static_cast<int32_t>(std::trunc(aImageHeight * layout.Scale));
    // Integer halving puts an odd leftover pixel on the right or bottom: a page 600 wide with an
    // image 577 wide gives X = 11 plus OffsetX.
    layout.X = (aPage.Width - layout.Width) / 2 + aPage.OffsetX;
    layout.Y = (aPage.Height - layout.Height) / 2 + aPage.OffsetY;
    return layout;
}

znBitmap RenderSpoolPage(const znPrinterPage& aPage, const znSpoolLayout& aLayout, const znBitmap& aImage) {
    znBitmap page;
    page.Width = aPage.Width > 0 ? aPage.Width : 0;
    page.Height = aPage.Height > 0 ? aPage.Height : 0;
    page.Pixels.assign(static_cast<size_t>(page.Width) * page.Height, 255);
    // Subtracting the offsets undoes the shift ComputeSpoolLayout added, giving positions inside
    // the printable page.
    const int32_t left = aLayout.X - aPage.OffsetX;
    const int32_t top = aLayout.Y - aPage.OffsetY;
    for (int32_t y = 0; y < aLayout.Height; ++y) {
        const int32_t pageY = top + y;
        if (pageY < 0 || pageY >= page.Height) continue;
        // Nearest source pixel: the centre of the drawn pixel mapped back.
        const int32_t sourceY = static_cast<int32_t>((static_cast<int64_t>(y) * 2 + 1) * aImage.Height /
                                                     (static_cast<int64_t>(aLayout.Height) * 2));
        for (int32_t x = 0; x < aLayout.Width; ++x) {
            const int32_t pageX = left + x;
            if (pageX < 0 || pageX >= page.Width) continue;
            // The 64-bit products avoid overflow. When the layout is twice the image width W, x =
            // 0 and x = 1 both map to source column 0 and x = 2 maps to column 1, so each source
            // pixel is drawn twice.
            const int32_t sourceX = static_cast<int32_t>((static_cast<int64_t>(x) * 2 + 1) * aImage.Width /
                                                         (static_cast<int64_t>(aLayout.Width) * 2));
            page.Pixels[static_cast<size_t>(pageY) * page.Width + pageX] = aImage.At(sourceX, sourceY);
        }
    }
    return page;
}

}  // namespace zn
