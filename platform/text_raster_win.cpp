#include "platform/text_raster.h"

#include <windows.h>

#include "base/error.h"
#include "platform/wide_text_win.h"

namespace zn {

namespace {

constexpr int kDpi = 96;
// Extents are measured at 64 times the size and scaled back, as font engines
// keep metrics in 26.6 fixed point: a 10-point font is 13.33 pixels, not 13.
constexpr int kMeasureScale = 64;

HFONT MakeFont(const std::string& aFaceName, int aEmPixels) {
    return CreateFontW(-aEmPixels, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                       CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, FIXED_PITCH | FF_MODERN,
                       WideText(aFaceName).c_str());
}

}  // namespace

// A memory device context with the font selected into it, and the font at
// the measuring scale.
struct tZN_TextRaster::Surface {
    HDC dc = nullptr;
    HFONT font = nullptr;
    HFONT measureFont = nullptr;
    HGDIOBJ previousFont = nullptr;

    ~Surface() {
        if (previousFont != nullptr) SelectObject(dc, previousFont);
        if (font != nullptr) DeleteObject(font);
        if (measureFont != nullptr) DeleteObject(measureFont);
        if (dc != nullptr) DeleteDC(dc);
    }

    // Width and height in pixels, rounded up as the fixed-point metrics are.
    SIZE Extent(std::u16string_view aText) const {
        SelectObject(dc, measureFont);
        SIZE size{};
        GetTextExtentPoint32W(dc, reinterpret_cast<const wchar_t*>(aText.data()), static_cast<int>(aText.size()),
                              &size);
        SelectObject(dc, font);
        return {(size.cx + kMeasureScale / 2) / kMeasureScale, (size.cy + kMeasureScale - 1) / kMeasureScale};
    }
};

tZN_TextRaster::tZN_TextRaster(const std::string& aFaceName, int32_t aPointSize) : fSurface(new Surface) {
    fSurface->dc = CreateCompatibleDC(nullptr);
    if (fSurface->dc == nullptr) throw Error("No drawing surface for the text");
    fSurface->font = MakeFont(aFaceName, MulDiv(aPointSize, kDpi, 72));
    fSurface->measureFont = MakeFont(aFaceName, MulDiv(aPointSize, kDpi * kMeasureScale, 72));
    if (fSurface->font == nullptr || fSurface->measureFont == nullptr) throw Error("Font " + aFaceName + " not found");
    fSurface->previousFont = SelectObject(fSurface->dc, fSurface->font);
}

tZN_TextRaster::~tZN_TextRaster() = default;

int32_t tZN_TextRaster::TextWidth(std::u16string_view aText) const { return fSurface->Extent(aText).cx; }

int32_t tZN_TextRaster::TextHeight(std::u16string_view aText) const { return fSurface->Extent(aText).cy; }

znBitmap tZN_TextRaster::Draw(int32_t aWidth, int32_t aHeight, const std::vector<znTextLine>& aLines) const {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = aWidth;
    info.bmiHeader.biHeight = -aHeight;  // top-down rows
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    const HBITMAP bitmap = CreateDIBSection(fSurface->dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (bitmap == nullptr) throw Error("No bitmap of " + std::to_string(aWidth) + "x" + std::to_string(aHeight));
    const HGDIOBJ previousBitmap = SelectObject(fSurface->dc, bitmap);
    const RECT all{0, 0, aWidth, aHeight};
    FillRect(fSurface->dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    SetTextColor(fSurface->dc, RGB(0, 0, 0));
    SetBkMode(fSurface->dc, TRANSPARENT);
    for (const znTextLine& line : aLines) {
        TextOutW(fSurface->dc, line.X, line.Y, reinterpret_cast<const wchar_t*>(line.Text.data()),
                 static_cast<int>(line.Text.size()));
    }
    GdiFlush();
    znBitmap picture{aWidth, aHeight, std::vector<uint8_t>(static_cast<size_t>(aWidth) * aHeight)};
    const auto* pixels = static_cast<const uint8_t*>(bits);
    for (size_t i = 0; i < picture.Pixels.size(); ++i) {
        const uint8_t* bgr = pixels + i * 4;
        picture.Pixels[i] = static_cast<uint8_t>((bgr[0] * 114 + bgr[1] * 587 + bgr[2] * 299) / 1000);
    }
    SelectObject(fSurface->dc, previousBitmap);
    DeleteObject(bitmap);
    return picture;
}

}  // namespace zn
