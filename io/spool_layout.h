#pragma once

#include <cstdint>

#include "types/bitmap.h"
#include "platform/print_spooler.h"

namespace zn {

// Where a spooler image lands on the page, in device pixels from the
// physical corner of the page.
struct znSpoolLayout {
    double Scale = 1;
    int32_t X = 0;
    int32_t Y = 0;
    int32_t Width = 0;
    int32_t Height = 0;

    // Scale 1 draws the image pixel for pixel.
    bool Stretched() const { return Scale != 1; }
};

// The image is taken as 300 dpi and brought to the printer's resolution,
// reduced further when it does not fit the printable area (keeping its
// proportions), and centred on the printable area.
znSpoolLayout ComputeSpoolLayout(const znPrinterPage& aPage, int32_t aImageWidth, int32_t aImageHeight);

// The printable area of aPage, white, with aImage drawn at aLayout
// (stretched to the layout's size when it is scaled).
znBitmap RenderSpoolPage(const znPrinterPage& aPage, const znSpoolLayout& aLayout, const znBitmap& aImage);

}  // namespace zn
