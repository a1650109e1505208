/*
 * Draws the same receipt picture without the platform raster. Fontconfig locates a Courier font
 * file once, and FreeType renders each code point into a cached coverage bitmap. The text is split
 * into UTF-32 lines, the width is summed from glyph advances, and each glyph is blended into a
 * white bitmap at its line's baseline before JPEG encoding.
 */
#include "device/receipt_image.h"

#include <string_view>
#include <unordered_map>

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include "base/base64.h"
#include "base/bitmap.h"
#include "base/error.h"
#include "base/jpeg_encoder.h"
#include "base/unicode.h"

namespace zn {

namespace {

constexpr int kPointSize = 10;
constexpr int kDpi = 96;
constexpr int kMargin = 10;

// A font file can hold several faces, so the face index is kept alongside the path.
struct FontFile {
    std::string path;
    int index = 0;
};

// Resolved once: fontconfig's first lookup reads its caches and is slow.
const FontFile& CourierFont() {
    // If the lambda throws, the static stays uninitialised and the next call tries the lookup
    // again.
    static const FontFile font = [] {
        FontFile result;
        FcConfig* config = FcInitLoadConfigAndFonts();
        FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("Courier"));
        if (config != nullptr && pattern != nullptr) {
            FcConfigSubstitute(config, pattern, FcMatchPattern);
            FcDefaultSubstitute(pattern);
            FcResult matchResult = FcResultNoMatch;
            if (FcPattern* match = FcFontMatch(config, pattern, &matchResult)) {
                FcChar8* file = nullptr;
                if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file != nullptr) {
                    result.path = reinterpret_cast<const char*>(file);
                }
                FcPatternGetInteger(match, FC_INDEX, 0, &result.index);
                FcPatternDestroy(match);
            }
        }
        if (pattern != nullptr) FcPatternDestroy(pattern);
        if (config != nullptr) FcConfigDestroy(config);
        // No file path from the match means no usable font, reported as a missing Courier.
        if (result.path.empty()) throw Error("Font Courier not found");
        return result;
    }();
    return font;
}

struct FreeTypeLibrary {
    FT_Library handle = nullptr;
    FreeTypeLibrary() {
        if (FT_Init_FreeType(&handle) != 0) throw Error("FreeType cannot be initialised");
    }
    ~FreeTypeLibrary() { FT_Done_FreeType(handle); }
    FreeTypeLibrary(const FreeTypeLibrary&) = delete;
    FreeTypeLibrary& operator=(const FreeTypeLibrary&) = delete;
};

struct FreeTypeFace {
    FT_Face handle = nullptr;
    FreeTypeFace(FT_Library aLibrary, const FontFile& aFont) {
        if (FT_New_Face(aLibrary, aFont.path.c_str(), aFont.index, &handle) != 0) {
            throw Error("Font " + aFont.path + " cannot be loaded");
        }
    }
    ~FreeTypeFace() { FT_Done_Face(handle); }
    FreeTypeFace(const FreeTypeFace&) = delete;
    FreeTypeFace& operator=(const FreeTypeFace&) = delete;
};

// advance is in whole pixels; left and top offset the bitmap from the pen and the baseline;
// coverage holds rows × width values, where 255 is full ink.
struct Glyph {
    int advance = 0;
    int left = 0;
    int top = 0;
    int width = 0;
    int rows = 0;
    std::vector<uint8_t> coverage;
};

class GlyphCache {
public:
    explicit GlyphCache(FT_Face aFace) : fFace(aFace) {}

    // Each code point is rendered once. A code point that fails to load is cached as an empty
    // glyph with no advance, so it takes no space.
    const Glyph& Get(char32_t aCodePoint) {
        auto found = fGlyphs.find(aCodePoint);
        if (found != fGlyphs.end()) return found->second;
        Glyph glyph;
        if (FT_Load_Char(fFace, aCodePoint, FT_LOAD_RENDER) == 0) {
            const FT_GlyphSlot slot = fFace->glyph;
            // The advance is in 26.6 fixed point and is rounded to the nearest pixel: 390 becomes
            // (390 + 32) >> 6 = 6.
            glyph.advance = static_cast<int>((slot->advance.x + 32) >> 6);
            glyph.left = slot->bitmap_left;
            glyph.top = slot->bitmap_top;
            glyph.width = static_cast<int>(slot->bitmap.width);
            glyph.rows = static_cast<int>(slot->bitmap.rows);
            glyph.coverage.resize(static_cast<size_t>(glyph.width) * glyph.rows);
            for (int y = 0; y < glyph.rows; ++y) {
                // Rows are copied one at a time because the pitch can differ from the width.
                const uint8_t* row = slot->bitmap.buffer + static_cast<ptrdiff_t>(y) * slot->bitmap.pitch;
                std::copy(row, row + glyph.width, glyph.coverage.begin() + static_cast<ptrdiff_t>(y) * glyph.width);
            }
        }
        // Entries in an unordered_map keep their address across later inserts, so returned
        // references stay valid.
        return fGlyphs.emplace(aCodePoint, std::move(glyph)).first->second;
    }

private:
    FT_Face fFace;
    std::unordered_map<char32_t, Glyph> fGlyphs;
};

// A final line break adds no empty line.
std::vector<std::u32string> SplitLines(const std::string& aText) {
    const std::u16string units = Utf8ToUtf16(aText);
    std::vector<std::u32string> lines;
    std::u32string line;
    bool open = false;
    for (size_t i = 0; i < units.size(); ++i) {
        char32_t c = units[i];
        if (c == u'\r' || c == u'\n') {
            if (c == u'\r' && i + 1 < units.size() && units[i + 1] == u'\n') ++i;
            lines.push_back(std::move(line));
            line.clear();
            open = false;
            continue;
        }
        // A high surrogate followed by a low one is combined: D83D DE00 gives 0x10000 + (0x3D <<
        // 10) + 0x200 = 0x1F600. Unpaired surrogates pass through as they are.
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (units[i + 1] - 0xDC00);
            ++i;
        }
        line += c;
        open = true;
    }
    if (open) lines.push_back(std::move(line));
    return lines;
}

// Rounds 26.6 fixed point up to whole pixels: 65 becomes 2.
int CeilPixels(FT_Long a26Dot6) { return static_cast<int>((a26Dot6 + 63) >> 6); }

}  // namespace

std::vector<uint8_t> RenderReceiptJpeg(const std::string& aText) {
    const FontFile& font = CourierFont();
    FreeTypeLibrary library;
    // The face is declared after the library, so it is destroyed first.
    FreeTypeFace face(library.handle, font);
    if (FT_Set_Char_Size(face.handle, 0, kPointSize * 64, kDpi, kDpi) != 0) {
        throw Error("Font " + font.path + " has no 10 point size");
    }
    // The height of a text is the font's cell, ascent plus descent, whatever
    // the letters: that is the height of "X".
    const FT_Size_Metrics& metrics = face.handle->size->metrics;
    int ascent = 0;
    int textHeight = 0;
    // Scalable fonts scale their design units by y_scale; bitmap-only fonts give pixel metrics for
    // the chosen size.
    if (FT_IS_SCALABLE(face.handle)) {
        ascent = CeilPixels(FT_MulFix(face.handle->ascender, metrics.y_scale));
        textHeight = CeilPixels(FT_MulFix(face.handle->ascender - face.handle->descender, metrics.y_scale));
    } else {
        ascent = CeilPixels(metrics.ascender);
        textHeight = CeilPixels(metrics.ascender - metrics.descender);
    }
    // Integer division truncates: a text height of 15 gives 19.
    const int lineHeight = textHeight * 13 / 10;

    const std::vector<std::u32string> lines = SplitLines(aText);
    GlyphCache glyphs(face.handle);
    int width = 0;
    for (const auto& line : lines) {
        int lineWidth = 0;
        for (const char32_t c : line) lineWidth += glyphs.Get(c).advance;
        // The width counts advances only, so ink that overhangs the last advance is clipped by the
        // x check below.
        if (lineWidth + 2 * kMargin > width) width = lineWidth + 2 * kMargin;
    }
    if (width == 0) width = 2 * kMargin;
    const int height = lineHeight * static_cast<int>(lines.size() + 3);

    znBitmap picture{width, height, std::vector<uint8_t>(static_cast<size_t>(width) * height, 255)};
    for (size_t i = 0; i < lines.size(); ++i) {
        const int baseline = lineHeight * static_cast<int>(i + 2) + ascent;
        int penX = kMargin;
        for (const char32_t c : lines[i]) {
            const Glyph& glyph = glyphs.Get(c);
            for (int gy = 0; gy < glyph.rows; ++gy) {
                const int y = baseline - glyph.top + gy;
                // Glyph pixels outside the picture are dropped rather than written past the
                // buffer.
                if (y < 0 || y >= height) continue;
                for (int gx = 0; gx < glyph.width; ++gx) {
                    const int x = penX + glyph.left + gx;
                    if (x < 0 || x >= width) continue;
                    uint8_t& pixel = picture.Pixels[static_cast<size_t>(y) * width + x];
                    // Coverage is inverted to a grey level, where 255 coverage becomes black 0,
                    // and the darker value wins so overlapping glyphs never lighten each other.
                    const uint8_t ink = static_cast<uint8_t>(255 - glyph.coverage[static_cast<size_t>(gy) * glyph.width + gx]);
                    if (ink < pixel) pixel = ink;
                }
            }
            penX += glyph.advance;
        }
    }

    try {
        return EncodeJpeg(picture, kDefaultJpegQuality);
    } catch (const Error& e) {
        throw Error(std::string("Receipt image: ") + e.what());
    }
}

std::string RenderReceiptImage(const std::string& aText) { return Base64Encode(RenderReceiptJpeg(aText)); }

}  // namespace zn
