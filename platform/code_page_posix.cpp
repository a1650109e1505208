/*
 * Encodes UTF-8 text into a Windows code page through iconv, whose target is named "CP" followed
 * by the number. A character iconv cannot map becomes "?", and conversion goes on after it. Code
 * page 0 skips iconv and keeps the low byte of each UTF-16 unit.
 */
#include "platform/code_page.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>

#include "base/error.h"
#include "base/unicode.h"

namespace zn {

namespace {

// Length of a UTF-8 sequence from its lead byte: 0xE2 gives 3, and a continuation byte counts as
// 1.
size_t Utf8SequenceLength(unsigned char aLead) {
    if (aLead >= 0xF0) {
        return 4;
    }
    if (aLead >= 0xE0) {
        return 3;
    }
    return aLead >= 0xC0 ? 2 : 1;
}

class Converter {
public:
    explicit Converter(int32_t aCodePage) : fHandle(::iconv_open(("CP" + std::to_string(aCodePage)).c_str(), "UTF-8")) {
        if (fHandle == reinterpret_cast<iconv_t>(-1)) {
            throw Error("Code page " + std::to_string(aCodePage) + " is not available");
        }
    }
    ~Converter() { ::iconv_close(fHandle); }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    std::string Convert(std::string aText) {
        std::string out;
        char buffer[1024];
        char* in = aText.data();
        size_t inLeft = aText.size();
        while (inLeft > 0) {
            char* next = buffer;
            size_t outLeft = sizeof(buffer);
            const size_t done = ::iconv(fHandle, &in, &inLeft, &next, &outLeft);
            out.append(buffer, static_cast<size_t>(next - buffer));
            // E2BIG only means the output buffer filled, so the loop flushes it and goes on. Any
            // other failure leaves in pointing at the character that could not be converted.
            if (done == static_cast<size_t>(-1) && errno != E2BIG) {
                // A character the code page lacks.
                out += '?';
                // The minimum keeps a sequence cut short at the end of the input from stepping
                // past it.
                const size_t skip = std::min(inLeft, Utf8SequenceLength(static_cast<unsigned char>(*in)));
                in += skip;
                inLeft -= skip;
            }
        }
        return out;
    }

private:
    iconv_t fHandle;
};

}  // namespace

std::string EncodeCodePage(std::string_view aText, int32_t aCodePage) {
    if (aCodePage == 0) {
        std::string out;
        for (const char16_t unit : Utf8ToUtf16(aText)) {
            // For example, U+20AC gives the byte 0xAC.
            out += static_cast<char>(unit & 0xFF);
        }
        return out;
    }
    // Valid UTF-8 first, so that iconv stops only at characters it cannot map.
    return Converter(aCodePage).Convert(Utf16ToUtf8(Utf8ToUtf16(aText)));
}

}  // namespace zn
