/*
 * Compresses an 8-bit greyscale bitmap to JPEG in memory with libjpeg. libjpeg's fatal-error
 * callback must not return, so OnJpegError jumps back into CompressGray, which returns the
 * formatted message. EncodeJpeg then frees the output buffer and raises on that message.
 */
#include "platform/jpeg_encoder.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include <jpeglib.h>

#include "types/error.h"

namespace zn {

namespace {

// base comes first, so libjpeg's err pointer, which points at base, can be cast back to the whole
// struct.
struct JpegErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

void OnJpegError(j_common_ptr aInfo) {
    auto* manager = reinterpret_cast<JpegErrorManager*>(aInfo->err);
    (*aInfo->err->format_message)(aInfo, manager->message);
    std::longjmp(manager->jump, 1);
}

// Plain C data only between setjmp and longjmp. Returns an empty message on
// success.
std::string CompressGray(const znBitmap& aBitmap, int aQuality, unsigned char** aOut, unsigned long* aOutSize) {
    jpeg_compress_struct info;
    JpegErrorManager errors;
    info.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = OnJpegError;
    errors.message[0] = '\0';
    // Reached a second time, with a nonzero value, after a longjmp; the compress object is
    // destroyed before the message is returned.
    if (setjmp(errors.jump) != 0) {
        jpeg_destroy_compress(&info);
        return errors.message[0] != '\0' ? errors.message : "JPEG compression failed";
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, aOut, aOutSize);
    info.image_width = static_cast<JDIMENSION>(aBitmap.Width);
    info.image_height = static_cast<JDIMENSION>(aBitmap.Height);
    info.input_components = 1;
    info.in_color_space = JCS_GRAYSCALE;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, aQuality, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        // Rows lie Width bytes apart, one byte per pixel: row 2 of a 640-wide bitmap starts at
        // byte 1280.
        JSAMPROW row = const_cast<JSAMPROW>(aBitmap.Pixels.data() +
                                            static_cast<size_t>(info.next_scanline) * aBitmap.Width);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return {};
}

}  // namespace

std::vector<uint8_t> EncodeJpeg(const znBitmap& aBitmap, int aQuality) {
    unsigned char* out = nullptr;
    unsigned long outSize = 0;
    const std::string failure = CompressGray(aBitmap, aQuality, &out, &outSize);
    // Owns the buffer whether or not compression failed, so it is freed both before the throw and
    // after the copy.
    std::unique_ptr<unsigned char, decltype(&std::free)> owned(out, &std::free);
    if (!failure.empty()) throw Error(failure);
    return std::vector<uint8_t>(out, out + outSize);
}

}  // namespace zn
