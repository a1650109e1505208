/*
 * Tests the receipt renderer and Base64Encode. Picture sizes are checked against a reference
 * computed on its own terms from the font file fontconfig picks for "Courier", read with FreeType
 * in font units. Ref computes that reference once per process. The width is the widest line's
 * characters times the advance plus 20, and the height is the line height times lines plus 3. The
 * darkness test places the text below two blank lines and above one.
 */
#include <cmath>
#include <string>

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <gtest/gtest.h>

#include "types/base64.h"
#include "device/receipt_image.h"
#include "receipts/picture_util.h"

namespace zn {
namespace {

// Expected geometry from the font's design units, without hinting or the
// renderer's code: cell height rounded up, advance rounded to a pixel.
struct Reference {
    int lineHeight = 0;
    int advance = 0;
    std::string family;
};

// 10 points at 96 dpi give 13.33 pixels per em. The ascender-to-descender span is scaled by that
// and rounded up. Integer 13/10 then makes a 16-pixel cell into a 20-pixel line.
Reference ComputeReference() {
    Reference ref;
    // A configuration of its own, released after: fontconfig's process-wide
    // one is never freed and reads as a leak.
    FcConfig* config = FcInitLoadConfigAndFonts();
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("Courier"));
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result;
    FcPattern* match = FcFontMatch(config, pattern, &result);
    FcChar8* file = nullptr;
    FcChar8* family = nullptr;
    FcPatternGetString(match, FC_FILE, 0, &file);
    FcPatternGetString(match, FC_FAMILY, 0, &family);
    ref.family = reinterpret_cast<const char*>(family);
    FT_Library library;
    FT_Init_FreeType(&library);
    FT_Face face;
    FT_New_Face(library, reinterpret_cast<const char*>(file), 0, &face);
    const double pixelsPerEm = 10.0 * 96.0 / 72.0;
    const double cell = (face->ascender - face->descender) * pixelsPerEm / face->units_per_EM;
    // Subtracting 1e-9 keeps a cell that is whole up to rounding error from going one pixel up.
    ref.lineHeight = static_cast<int>(std::ceil(cell - 1e-9) * 13 / 10);
    // FT_LOAD_NO_SCALE leaves the advance in font units, so it is scaled here the same way as the
    // cell.
    FT_Load_Char(face, 'M', FT_LOAD_NO_SCALE);
    ref.advance = static_cast<int>(std::lround(face->glyph->advance.x * pixelsPerEm / face->units_per_EM));
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    FcPatternDestroy(match);
    FcPatternDestroy(pattern);
    FcConfigDestroy(config);
    return ref;
}

// The function-local static makes the font lookup run only on first use.
const Reference& Ref() {
    static const Reference ref = ComputeReference();
    return ref;
}

TEST(ReceiptImage, FontIsTheMonospacedCourierSubstitute) {
    EXPECT_EQ(Ref().family, "Liberation Mono");
    // Courier metrics at 10 points and 96 dpi: 8 pixels a character, a
    // 16-pixel cell and so 20-pixel lines.
    EXPECT_EQ(Ref().advance, 8);
    EXPECT_EQ(Ref().lineHeight, 20);
}

// A trailing line break adds no line, while "\r\n", "\r" and "\n" each end one. "\n" alone is one
// empty line of width 0. In the last case each multi-byte UTF-8 sequence counts as one character,
// for 12 in all.
TEST(ReceiptImage, DimensionsFollowTheLayout) {
    const struct {
        const char* text;
        int lines;
        int widestChars;
    } cases[] = {
        {"ABC", 1, 3},
        {"ABC\n", 1, 3},
        {"A\r\nBB\rCCCC\nD", 4, 4},
        {"\n", 1, 0},
        {"x\n\n", 2, 1},
        {"\r\n\r\n\r\n", 3, 0},
        {"          SCONTRINO           \nTOT. EURO                 12,50", 2, 31},
        {"1234567890123456789012345678901234567890123456", 1, 46},
        {"CAFF\xC3\x88 \xE2\x82\xAC 1,00", 1, 12},
    };
    for (const auto& c : cases) {
        const test::DecodedPicture picture = test::DecodeJpeg(RenderReceiptJpeg(c.text));
        EXPECT_EQ(picture.width, c.widestChars * Ref().advance + 20) << c.text;
        EXPECT_EQ(picture.height, Ref().lineHeight * (c.lines + 3)) << c.text;
    }
}

TEST(ReceiptImage, TextIsDarkOnWhiteBetweenBlankMargins) {
    const std::string text = "SCONTRINO DI PROVA\nTOT. EURO 12,50\nGRAZIE";
    const test::DecodedPicture picture = test::DecodeJpeg(RenderReceiptJpeg(text));
    const int lineHeight = Ref().lineHeight;
    auto minIn = [&](int aTop, int aBottom, int aLeft, int aRight) {
        int darkest = 255;
        for (int y = aTop; y < aBottom; ++y)
            for (int x = aLeft; x < aRight; ++x) darkest = std::min<int>(darkest, picture.At(x, y));
        return darkest;
    };
    // 235 or lighter counts as blank. An 8-pixel allowance next to the text rows lets glyphs reach
    // slightly past their line.
    EXPECT_GE(minIn(0, 2 * lineHeight - 8, 0, picture.width), 235) << "two blank lines on top";
    EXPECT_GE(minIn(5 * lineHeight + 8, picture.height, 0, picture.width), 235) << "one blank line below";
    for (int line = 0; line < 3; ++line) {
        // Text line i starts at row lineHeight * (i + 2). The 10 pixels at each side are left out,
        // and a glyph must reach darker than 80.
        const int top = lineHeight * (line + 2);
        EXPECT_LT(minIn(top, top + lineHeight, 10, picture.width - 10), 80) << "line " << line;
    }
}

// The encoded form has no line breaks and decodes byte for byte to the same JPEG.
TEST(ReceiptImage, Base64TextDecodesToTheSameJpeg) {
    const std::string text = "RIGA 1\nRIGA 2";
    const std::string encoded = RenderReceiptImage(text);
    EXPECT_EQ(encoded.find_first_of("\r\n"), std::string::npos);
    EXPECT_EQ(test::Base64Decode(encoded), RenderReceiptJpeg(text));
}

// Standard vectors, with one-byte and two-byte tails padded by "==" and "=", and empty input
// giving empty output.
TEST(Base64, EncodesTheStandardVectors) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {{"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},        {"foo", "Zm9v"},
                 {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {"\xff\xfe", "//4="}};
    for (const auto& c : cases) {
        const std::string in = c.in;
        EXPECT_EQ(Base64Encode(reinterpret_cast<const uint8_t*>(in.data()), in.size()), c.out) << c.in;
    }
}

}  // namespace
}  // namespace zn
