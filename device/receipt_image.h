#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zn {

// The picture of a receipt text: black on white, monospaced "Courier" at
// 10 points and 96 dpi, one text line per line height (1.3 times the height
// of "X"), two blank line heights on top and one below, 10 pixels of margin
// on either side of the widest line. Lines end at CR, LF or CR LF.
std::vector<uint8_t> RenderReceiptJpeg(const std::string& aText);

// RenderReceiptJpeg as Base64 text without line breaks.
std::string RenderReceiptImage(const std::string& aText);

}  // namespace zn
