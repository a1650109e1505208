/*
 * Renders text with FreeType on POSIX systems, choosing the font file through fontconfig. Each
 * face name is resolved once to a file path and index, and that result is cached for the whole
 * process. Each raster object then owns its own FreeType library and a face sized to the given
 * points and dpi, and it caches rendered glyphs by code point. TextWidth sums glyph advances, and
 * DrawText lays each glyph's coverage into an 8-bit grey bitmap with the darker value winning, so
 * overlapping text never lightens a pixel.
 */
#include "platform/text_raster.h"

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include "types/error.h"

namespace zn {

namespace {

struct FontFile {
    std::string path;
    int index = 0;
};

// The parsed pattern gets the configured and default substitutions before matching. Config and
// pattern are destroyed on every path before the check, and a match without a file path raises.
FontFile MatchFont(const std::string& aFace) {
    FontFile result;
    FcConfig* config = FcInitLoadConfigAndFonts();
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(aFace.c_str()));
    if (config != nullptr && pattern != nullptr) {
        FcConfigSubstitute(config, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult matchResult = FcResultNoMatch;
        if (FcPattern* match = FcFontMatch(config, pattern, &matchResult)) {
            FcChar8* file = nullptr;
            if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file != nullptr) {
                result.path = reinterpret_cast<const char*>(file);
            }
            // The index picks the face inside a collection file; it stays 0 when the match carries
            // none.
            FcPatternGetInteger(match, FC_INDEX, 0, &result.index);
            FcPatternDestroy(match);
        }
    }
    if (pattern != nullptr) FcPatternDestroy(pattern);
    if (config != nullptr) FcConfigDestroy(config);
    if (result.path.empty()) throw Error("Font " + aFace + " not found");
    return result;
}

// Resolved once per face: fontconfig's first lookup reads its caches and is slow.
const FontFile& FontFileOf(const std::string& aFace) {
    static std::mutex lock;
    static std::unordered_map<std::string, FontFile> files;
    const std::lock_guard guard(lock);
    auto found = files.find(aFace);
    // MatchFont runs under the lock, so concurrent first requests for one face resolve it only
    // once. The returned reference stays valid because unordered_map does not move its elements
    // when it rehashes.
    if (found == files.end()) found = files.emplace(aFace, MatchFont(aFace)).first;
    return found->second;
}

struct FreeTypeLibrary {
    // Owns one FreeType library instance. Each tFont has its own, so a face is never shared
    // between fonts.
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

struct Glyph {
    int advance = 0;
    int left = 0;
    int top = 0;
    int width = 0;
    int rows = 0;
    std::vector<uint8_t> coverage;
};

// Converts 26.6 fixed point to whole pixels, rounding up: 833 (13.02 px) gives 14.
int CeilPixels(FT_Long a26Dot6) { return static_cast<int>((a26Dot6 + 63) >> 6); }

// A valid surrogate pair is one code point; a lone surrogate stays as it is.
std::u32string CodePoints(const std::u16string& aLine) {
    std::u32string points;
    for (size_t i = 0; i < aLine.size(); ++i) {
        char32_t c = aLine[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < aLine.size() && aLine[i + 1] >= 0xDC00 && aLine[i + 1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (aLine[i + 1] - 0xDC00);
            ++i;
        }
        points += c;
    }
    return points;
}

}  // namespace

// Member order matters: file and library are set up before face, which is built from both, and
// face is destroyed before its library.
struct tZN_TextRaster::tFont {
    tFont(const std::string& aFace, int aPointSize, int aDpi)
        : file(FontFileOf(aFace)), face(library.handle, file) {
        // The character size is given in 26.6 points, hence the factor 64; 10 points at 96 dpi
        // gives an em of 10*96/72 = 13.33 pixels.
        if (FT_Set_Char_Size(face.handle, 0, aPointSize * 64, aDpi, aDpi) != 0) {
            throw Error("Font " + file.path + " has no " + std::to_string(aPointSize) + " point size");
        }
        const FT_Size_Metrics& metrics = face.handle->size->metrics;
        // Scalable faces scale their font-unit metrics by y_scale, while bitmap-only faces already
        // give 26.6 pixel metrics. Both are rounded up so the line height covers the full ascender
        // and descender.
        if (FT_IS_SCALABLE(face.handle)) {
            ascent = CeilPixels(FT_MulFix(face.handle->ascender, metrics.y_scale));
            textHeight = CeilPixels(FT_MulFix(face.handle->ascender - face.handle->descender, metrics.y_scale));
        } else {
            ascent = CeilPixels(metrics.ascender);
            textHeight = CeilPixels(metrics.ascender - metrics.descender);
        }
    }

    const Glyph& GlyphOf(char32_t aCodePoint) {
        auto found = glyphs.find(aCodePoint);
        if (found != glyphs.end()) return found->second;
        Glyph glyph;
        // A character that fails to load is still cached, as a glyph with no advance and no
        // pixels, so it is tried only once and draws as nothing.
        if (FT_Load_Char(face.handle, aCodePoint, FT_LOAD_RENDER) == 0) {
            const FT_GlyphSlot slot = face.handle->glyph;
            // Rounds the advance to the nearest pixel: 32 is half of 64.
            glyph.advance = static_cast<int>((slot->advance.x + 32) >> 6);
            glyph.left = slot->bitmap_left;
            glyph.top = slot->bitmap_top;
            glyph.width = static_cast<int>(slot->bitmap.width);
            glyph.rows = static_cast<int>(slot->bitmap.rows);
            glyph.coverage.resize(static_cast<size_t>(glyph.width) * glyph.rows);
            for (int y = 0; y < glyph.rows; ++y) {
                // The pitch can be larger than the width, so each row is copied on its own into a
                // tightly packed array.
                const uint8_t* row = slot->bitmap.buffer + static_cast<ptrdiff_t>(y) * slot->bitmap.pitch;
                std::copy(row, row + glyph.width, glyph.coverage.begin() + static_cast<ptrdiff_t>(y) * glyph.width);
            }
        }
        return glyphs.emplace(aCodePoint, std::move(glyph)).first->second;
    }

    const FontFile& file;
    FreeTypeLibrary library;
    FreeTypeFace face;
    int ascent = 0;
    int textHeight = 0;
    std::unordered_map<char32_t, Glyph> glyphs;
};

tZN_TextRaster::tZN_TextRaster(const std::string& aFace, int aPointSize, int aDpi)
    : fFont(std::make_unique<tFont>(aFace, aPointSize, aDpi)) {}

tZN_TextRaster::~tZN_TextRaster() = default;

int tZN_TextRaster::Ascent() const { return fFont->ascent; }

int tZN_TextRaster::TextHeight() const { return fFont->textHeight; }

int tZN_TextRaster::TextWidth(const std::u16string& aLine) {
    int width = 0;
    // The width is the sum of the rounded advances with no kerning, the same way DrawText moves
    // its pen.
    for (const char32_t c : CodePoints(aLine)) width += fFont->GlyphOf(c).advance;
    return width;
}

void tZN_TextRaster::DrawText(znBitmap& aBitmap, int aLeft, int aBaseline, const std::u16string& aLine) {
    int penX = aLeft;
    for (const char32_t c : CodePoints(aLine)) {
        const Glyph& glyph = fFont->GlyphOf(c);
        for (int gy = 0; gy < glyph.rows; ++gy) {
            // bitmap_top is the height above the baseline, so the glyph's first row sits top
            // pixels above it; rows and columns outside the bitmap are skipped.
            const int y = aBaseline - glyph.top + gy;
            if (y < 0 || y >= aBitmap.Height) continue;
            for (int gx = 0; gx < glyph.width; ++gx) {
                const int x = penX + glyph.left + gx;
                if (x < 0 || x >= aBitmap.Width) continue;
                uint8_t& pixel = aBitmap.Pixels[static_cast<size_t>(y) * aBitmap.Width + x];
                // Coverage 255 means full ink and becomes black 0. Keeping the darker value lets
                // overlapping glyphs and lines add up without erasing each other.
                const uint8_t ink = static_cast<uint8_t>(255 - glyph.coverage[static_cast<size_t>(gy) * glyph.width + gx]);
                if (ink < pixel) pixel = ink;
            }
        }
        penX += glyph.advance;
    }
}

}  // namespace zn
