/*
 * Helpers for reading back a receipt picture in tests. Base64Decode turns the text into bytes.
 * DecodeJpeg decompresses them with libjpeg into an 8-bit grayscale buffer held by DecodedPicture,
 * and At reads one pixel from it. A libjpeg error becomes a longjmp back into Decompress, which
 * destroys the decoder and returns false. DecodeJpeg then throws std::runtime_error.
 */
#pragma once

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <jpeglib.h>

namespace zn::test {

struct DecodedPicture {
    int width = 0;
    int height = 0;
    int components = 0;
    // Luminance, row by row.
    std::vector<uint8_t> gray;
    // Row-major, index y * width + x; both coordinates must lie inside the picture.
    uint8_t At(int aX, int aY) const { return gray[static_cast<size_t>(aY) * width + aX]; }
};

namespace detail {
// base comes first so that the err pointer libjpeg holds can be cast back to the whole struct in
// OnError.
struct JpegError {
    jpeg_error_mgr base;
    std::jmp_buf jump;
};
// error_exit must not return to libjpeg, so it jumps back to the setjmp in Decompress.
inline void OnError(j_common_ptr aInfo) { std::longjmp(reinterpret_cast<JpegError*>(aInfo->err)->jump, 1); }

inline bool Decompress(const std::vector<uint8_t>& aJpeg, DecodedPicture* aPicture) {
    jpeg_decompress_struct info;
    JpegError error;
    info.err = jpeg_std_error(&error.base);
    error.base.error_exit = OnError;
    // Warnings and messages are discarded instead of printed.
    error.base.output_message = [](j_common_ptr) {};
    if (setjmp(error.jump) != 0) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, aJpeg.data(), static_cast<unsigned long>(aJpeg.size()));
    jpeg_read_header(&info, TRUE);
    // Output is asked for in grayscale, while components keeps the file's own component count.
    info.out_color_space = JCS_GRAYSCALE;
    jpeg_start_decompress(&info);
    aPicture->width = static_cast<int>(info.output_width);
    aPicture->height = static_cast<int>(info.output_height);
    aPicture->components = info.num_components;
    aPicture->gray.resize(static_cast<size_t>(aPicture->width) * aPicture->height);
    // One scanline per call, written straight into its row of gray.
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = aPicture->gray.data() + static_cast<size_t>(info.output_scanline) * aPicture->width;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}
}  // namespace detail

// Throws std::runtime_error when the bytes are not a JPEG picture.
inline DecodedPicture DecodeJpeg(const std::vector<uint8_t>& aJpeg) {
    DecodedPicture picture;
    if (!detail::Decompress(aJpeg, &picture)) throw std::runtime_error("not a JPEG picture");
    return picture;
}

// Strict: standard alphabet, '=' padding, no line breaks.
inline std::vector<uint8_t> Base64Decode(std::string_view aText) {
    auto value = [](char c) -> int {
        if (c >= 'A' && c <= 'Z') return c - 'A';
        if (c >= 'a' && c <= 'z') return c - 'a' + 26;
        if (c >= '0' && c <= '9') return c - '0' + 52;
        if (c == '+') return 62;
        if (c == '/') return 63;
        return -1;
    };
    if (aText.size() % 4 != 0) throw std::runtime_error("base64 length");
    std::vector<uint8_t> out;
    for (size_t i = 0; i < aText.size(); i += 4) {
        const bool last = i + 4 == aText.size();
        // The count of '=' in the last two places, e.g. 1 for "Zm8=", which keeps two bytes.
        const int pad = last ? (aText[i + 3] == '=') + (aText[i + 2] == '=') : 0;
        uint32_t block = 0;
        for (int k = 0; k < 4; ++k) {
            // Padded places add zero bits to the 24-bit block.
            const int v = k >= 4 - pad ? 0 : value(aText[i + k]);
            if (v < 0) throw std::runtime_error("base64 character");
            block = (block << 6) | static_cast<uint32_t>(v);
        }
        // The block yields its bytes high first: three with no padding, two with one '=', one with
        // two.
        out.push_back(static_cast<uint8_t>(block >> 16));
        if (pad < 2) out.push_back(static_cast<uint8_t>(block >> 8));
        if (pad < 1) out.push_back(static_cast<uint8_t>(block));
    }
    return out;
}

}  // namespace zn::test
