/*
 * Draws receipt text as 10-point Courier lines on a bitmap and returns the JPEG bytes, or those
 * bytes as Base64 text. SplitLines turns the UTF-8 text into UTF-16 lines, and RenderReceiptJpeg
 * measures the lines to size the canvas before drawing and encoding.
 */
#include "device/receipt_image.h"

#include <algorithm>

#include "base/base64.h"
#include "base/error.h"
#include "base/jpeg_encoder.h"
#include "base/unicode.h"
#include "platform/text_raster.h"

namespace zn {

namespace {

constexpr int kPointSize = 10;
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
            // A \r\n pair ends one line, while a lone \r or \n each ends its own, so "a\r\rb"
            // gives "a", "" and "b".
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

}  // namespace

std::vector<uint8_t> RenderReceiptJpeg(const std::string& aText) {
    const tZN_TextRaster raster("Courier", kPointSize);
    // This is 130 percent of the glyph height in integer arithmetic, so a height of 15 gives 19.
    const int lineHeight = raster.TextHeight(u"X") * 13 / 10;
    const std::vector<std::u16string> lines = SplitLines(aText);
    int width = 2 * kMargin;
    std::vector<znTextLine> placed;
    for (size_t i = 0; i < lines.size(); ++i) {
        width = std::max(width, raster.TextWidth(lines[i]) + 2 * kMargin);
        placed.push_back({kMargin, lineHeight * static_cast<int>(i + 2), lines[i]});
    }
    // Line i sits at (i + 2) line heights on a canvas n + 3 line heights tall, so empty text gives
    // a canvas 20 pixels wide and three line heights tall.
    const int height = lineHeight * static_cast<int>(lines.size() + 3);
    try {
        return EncodeJpeg(raster.Draw(width, height, placed), kDefaultJpegQuality);
    } catch (const Error& e) {
        throw Error(std::string("Receipt image: ") + e.what());
    }
}

std::string RenderReceiptImage(const std::string& aText) { return Base64Encode(RenderReceiptJpeg(aText)); }

}  // namespace zn
