/*
 * Renders text with GDI on Windows. The raster keeps a memory device context and two fonts of the
 * same face: one at the wanted pixel size for drawing and one 64 times larger for measuring.
 * Measured metrics are divided back down, so widths and heights keep their fractions until the
 * final rounding. DrawText renders a line into a temporary white 32-bit section, then copies it as
 * grey into the target bitmap, keeping the darker pixel.
 */
#include "platform/text_raster.h"

#include <windows.h>
// The member of the seam, not the user-interface call of that name.
#undef DrawText

#include <algorithm>

#include "platform/wide_text_win.h"
#include "types/error.h"

namespace zn {

namespace {

// Extents are measured at 64 times the size and scaled back, as font engines
// keep metrics in 26.6 fixed point: a 10-point font is 13.33 pixels, not 13.
constexpr int kMeasureScale = 64;

HFONT MakeFont(const std::string& aFace, int aEmPixels) {
    // A negative height asks GDI for the em height instead of the cell height.
    return CreateFontW(-aEmPixels, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                       CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, FIXED_PITCH | FF_MODERN, WideText(aFace).c_str());
}

// Divides by 64 rounding up: 853 gives 14.
int RoundUp(int aScaled) { return (aScaled + kMeasureScale - 1) / kMeasureScale; }

}  // namespace

// A memory device context with the font selected into it, and the font at
// the measuring scale.
struct tZN_TextRaster::tFont {
    HDC dc = nullptr;
    HFONT font = nullptr;
    HFONT measureFont = nullptr;
    HGDIOBJ previousFont = nullptr;
    int ascent = 0;
    int height = 0;

    ~tFont() {
        // The DC's original font goes back in before the fonts are deleted, because GDI objects
        // should not be deleted while selected.
        if (previousFont != nullptr) SelectObject(dc, previousFont);
        if (font != nullptr) DeleteObject(font);
        if (measureFont != nullptr) DeleteObject(measureFont);
        if (dc != nullptr) DeleteDC(dc);
    }

    int Width(const std::u16string& aLine) const {
        // Measures with the large font, then selects the drawing font again, so the DC stays in
        // the state DrawText expects.
        SelectObject(dc, measureFont);
        SIZE size{};
        GetTextExtentPoint32W(dc, reinterpret_cast<const wchar_t*>(aLine.data()), static_cast<int>(aLine.size()),
                              &size);
        SelectObject(dc, font);
        // Rounds to the nearest pixel: a scaled width of 853 gives (853+32)/64 = 13.
        return (size.cx + kMeasureScale / 2) / kMeasureScale;
    }
};

tZN_TextRaster::tZN_TextRaster(const std::string& aFace, int aPointSize, int aDpi) : fFont(new tFont) {
    fFont->dc = CreateCompatibleDC(nullptr);
    if (fFont->dc == nullptr) throw Error("No drawing surface for the text");
    // MulDiv gives rounded em pixels: 10 points at 96 dpi gives 13, and the measuring font gets
    // 853.
    fFont->font = MakeFont(aFace, MulDiv(aPointSize, aDpi, 72));
    fFont->measureFont = MakeFont(aFace, MulDiv(aPointSize, aDpi * kMeasureScale, 72));
    if (fFont->font == nullptr || fFont->measureFont == nullptr) throw Error("Font " + aFace + " not found");
    // Metrics are read from the measuring font and rounded up, e.g. a scaled ascent of 700 gives
    // 11.
    SelectObject(fFont->dc, fFont->measureFont);
    TEXTMETRICW metrics{};
    GetTextMetricsW(fFont->dc, &metrics);
    fFont->ascent = RoundUp(metrics.tmAscent);
    fFont->height = RoundUp(metrics.tmHeight);
    // Keeps the DC's original font for the destructor; from here on the drawing font stays
    // selected.
    fFont->previousFont = SelectObject(fFont->dc, fFont->font);
}

tZN_TextRaster::~tZN_TextRaster() = default;

int tZN_TextRaster::Ascent() const { return fFont->ascent; }

int tZN_TextRaster::TextHeight() const { return fFont->height; }

int tZN_TextRaster::TextWidth(const std::u16string& aLine) { return fFont->Width(aLine); }

void tZN_TextRaster::DrawText(znBitmap& aBitmap, int aLeft, int aBaseline, const std::u16string& aLine) {
    // GDI draws into a white line of its own; its dark pixels are laid over
    // the picture, so lines that touch never erase each other.
    const int width = std::max(1, fFont->Width(aLine) + fFont->height);
    const int height = fFont->height;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // top-down rows
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    const HBITMAP bitmap = CreateDIBSection(fFont->dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (bitmap == nullptr) throw Error("No bitmap of " + std::to_string(width) + "x" + std::to_string(height));
    const HGDIOBJ previousBitmap = SelectObject(fFont->dc, bitmap);
    const RECT all{0, 0, width, height};
    FillRect(fFont->dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    SetTextColor(fFont->dc, RGB(0, 0, 0));
    SetBkMode(fFont->dc, TRANSPARENT);
    TextOutW(fFont->dc, 0, 0, reinterpret_cast<const wchar_t*>(aLine.data()), static_cast<int>(aLine.size()));
    // GDI may batch drawing calls; the flush completes the pixels in bits before they are read.
    GdiFlush();
    const auto* pixels = static_cast<const uint8_t*>(bits);
    // The text was drawn with its cell top at row 0, so that top lies ascent pixels above the
    // baseline.
    const int top = aBaseline - fFont->ascent;
    for (int y = 0; y < height; ++y) {
        const int row = top + y;
        if (row < 0 || row >= aBitmap.Height) continue;
        for (int x = 0; x < width; ++x) {
            const int column = aLeft + x;
            if (column < 0 || column >= aBitmap.Width) continue;
            const uint8_t* bgr = pixels + (static_cast<size_t>(y) * width + x) * 4;
            // Pixels are in BGR order; the weights 0.114, 0.587 and 0.299 give luma, so pure white
            // stays 255.
            const auto grey = static_cast<uint8_t>((bgr[0] * 114 + bgr[1] * 587 + bgr[2] * 299) / 1000);
            uint8_t& target = aBitmap.Pixels[static_cast<size_t>(row) * aBitmap.Width + column];
            // The darker value wins, so this line never lightens what is already drawn.
            target = std::min(target, grey);
        }
    }
    SelectObject(fFont->dc, previousBitmap);
    DeleteObject(bitmap);
}

}  // namespace zn
