/*
 * Encodes bytes as Base64 by packing every three bytes into a 24-bit block and emitting four 6-bit
 * alphabet indices. One or two trailing bytes are zero-filled and padded with '='.
 */
#include "types/base64.h"

namespace zn {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

}  // namespace

std::string Base64Encode(const uint8_t* aData, size_t aSize) {
    std::string result;
    // Exact output size: for example 5 bytes give (5 + 2) / 3 * 4 = 8 characters.
    result.reserve((aSize + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= aSize; i += 3) {
        const uint32_t block = (uint32_t{aData[i]} << 16) | (uint32_t{aData[i + 1]} << 8) | aData[i + 2];
        result += kAlphabet[(block >> 18) & 63];
        result += kAlphabet[(block >> 12) & 63];
        result += kAlphabet[(block >> 6) & 63];
        result += kAlphabet[block & 63];
    }
    const size_t rest = aSize - i;
    // One leftover byte gives two characters and "==", as in "M" giving "TQ==". Two leftover bytes
    // give three characters and "=".
    if (rest > 0) {
        uint32_t block = uint32_t{aData[i]} << 16;
        if (rest == 2) block |= uint32_t{aData[i + 1]} << 8;
        result += kAlphabet[(block >> 18) & 63];
        result += kAlphabet[(block >> 12) & 63];
        result += rest == 2 ? kAlphabet[(block >> 6) & 63] : '=';
        result += '=';
    }
    return result;
}

}  // namespace zn
