/*
 * Renders receipt text as a JPEG through the platform text raster, and as Base64 text. The text is
 * split into lines, the picture width is taken from the widest line, and a white bitmap is sized
 * from the line count. Each line is drawn at its baseline, and the bitmap is then encoded.
 */
#include "device/receipt_image.h"

#include <algorithm>

#include "platform/jpeg_encoder.h"
#include "platform/text_raster.h"
#include "types/base64.h"
#include "types/bitmap.h"
#include "types/error.h"
#include "types/unicode.h"

namespace zn {

namespace {

constexpr int kPointSize = 10;
constexpr int kDpi = 96;
constexpr int kMargin = 10;

// A final line break adds no empty line.
std::vector<std::u16string> SplitLines(const std::string& aText) {
    const std::u16string units = Utf8ToUtf16(aText);
    std::vector<std::u16string> lines;
    std::u16string line;
    bool open = false;
    for (size_t i = 0; i < units.size(); ++i) {
        const char16_t c = units[i];
        if (c == u'\r' || c == u'\n') {
            // CR LF counts as one break: "a\r\nb" gives two lines, "a\n" gives one, and "\n\n"
            // gives two empty ones.
            if (c == u'\r' && i + 1 < units.size() && units[i + 1] == u'\n') ++i;
            lines.push_back(std::move(line));
            line.clear();
            open = false;
            continue;
        }
        line += c;
        open = true;
    }
    if (open) lines.push_back(std::move(line));
    return lines;
}

int PictureWidth(tZN_TextRaster& aRaster, const std::vector<std::u16string>& aLines) {
    int width = 0;
    for (const auto& line : aLines) {
        width = std::max(width, aRaster.TextWidth(line) + 2 * kMargin);
    }
    // Empty text has no lines and gives a picture of margins only, 20 pixels wide.
    return width == 0 ? 2 * kMargin : width;
}

}  // namespace

std::vector<uint8_t> RenderReceiptJpeg(const std::string& aText) {
    tZN_TextRaster raster("Courier", kPointSize, kDpi);
    const int lineHeight = raster.TextHeight() * 13 / 10;
    const std::vector<std::u16string> lines = SplitLines(aText);
    const int width = PictureWidth(raster, lines);
    // Three extra line heights cover the two blank lines on top and one below; with a line height
    // of 19, three lines give 114 pixels.
    const int height = lineHeight * static_cast<int>(lines.size() + 3);

    znBitmap picture{width, height, std::vector<uint8_t>(static_cast<size_t>(width) * height, 255)};
    for (size_t i = 0; i < lines.size(); ++i) {
        // The y passed is the baseline: line i sits below i + 2 line heights, plus the ascent.
        raster.DrawText(picture, kMargin, lineHeight * static_cast<int>(i + 2) + raster.Ascent(), lines[i]);
    }

    try {
        return EncodeJpeg(picture, kDefaultJpegQuality);
    } catch (const Error& e) {
        // Encoder failures are rethrown with a prefix naming the receipt image.
        throw Error(std::string("Receipt image: ") + e.what());
    }
}

std::string RenderReceiptImage(const std::string& aText) { return Base64Encode(RenderReceiptJpeg(aText)); }

}  // namespace zn
