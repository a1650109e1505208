#include "types/unicode.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace zn {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one code point at aPos, advancing it; invalid sequences yield
// U+FFFD and consume one byte.
char32_t DecodeUtf8(std::string_view aText, size_t& aPos) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(aText[i]); };
    const unsigned char lead = byte(aPos);
    if (lead < 0x80) {
        ++aPos;
        return lead;
    }
    size_t extra;
    char32_t cp;
    char32_t min;
    if ((lead & 0xE0) == 0xC0) {
        extra = 1; cp = lead & 0x1F; min = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        extra = 2; cp = lead & 0x0F; min = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        extra = 3; cp = lead & 0x07; min = 0x10000;
    } else {
        ++aPos;
        return kReplacement;
    }
    if (aPos + extra >= aText.size()) {
        ++aPos;
        return kReplacement;
    }
    for (size_t i = 1; i <= extra; ++i) {
        const unsigned char c = byte(aPos + i);
        if ((c & 0xC0) != 0x80) {
            ++aPos;
            return kReplacement;
        }
        cp = (cp << 6) | (c & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++aPos;
        return kReplacement;
    }
    aPos += extra + 1;
    return cp;
}

void AppendUtf8(std::string& aOut, char32_t aCp) {
    if (aCp < 0x80) {
        aOut += static_cast<char>(aCp);
    } else if (aCp < 0x800) {
        aOut += static_cast<char>(0xC0 | (aCp >> 6));
        aOut += static_cast<char>(0x80 | (aCp & 0x3F));
    } else if (aCp < 0x10000) {
        aOut += static_cast<char>(0xE0 | (aCp >> 12));
        aOut += static_cast<char>(0x80 | ((aCp >> 6) & 0x3F));
        aOut += static_cast<char>(0x80 | (aCp & 0x3F));
    } else {
        aOut += static_cast<char>(0xF0 | (aCp >> 18));
        aOut += static_cast<char>(0x80 | ((aCp >> 12) & 0x3F));
        aOut += static_cast<char>(0x80 | ((aCp >> 6) & 0x3F));
        aOut += static_cast<char>(0x80 | (aCp & 0x3F));
    }
}

// End of the run of ASCII units starting at aPos. Requests are mostly ASCII:
// their units are checked sixteen bytes at a time (the 7,100-byte body of a
// 50-line receipt in 3.6K instructions, eight at a time in 6.3K).
template <typename Char>
size_t AsciiRun(std::basic_string_view<Char> aText, size_t aPos) {
    static_assert(sizeof(Char) <= 2);
    constexpr size_t kPerBlock = 2 * sizeof(uint64_t) / sizeof(Char);
    constexpr uint64_t kAboveAscii = sizeof(Char) == 1 ? 0x8080808080808080u : 0xFF80FF80FF80FF80u;
    while (aPos + kPerBlock <= aText.size()) {
        uint64_t words[2];
        std::memcpy(words, aText.data() + aPos, sizeof(words));
        if (((words[0] | words[1]) & kAboveAscii) != 0) break;
        aPos += kPerBlock;
    }
    while (aPos < aText.size() && static_cast<std::make_unsigned_t<Char>>(aText[aPos]) < 0x80) ++aPos;
    return aPos;
}

// Appends the ASCII units [aFrom, aTo) of aText, which need no encoding.
template <typename Out, typename Char>
void AppendAscii(Out& aOut, std::basic_string_view<Char> aText, size_t aFrom, size_t aTo) {
    const size_t at = aOut.size();
    aOut.resize(at + (aTo - aFrom));
    std::transform(aText.begin() + aFrom, aText.begin() + aTo, aOut.begin() + at,
                   [](Char c) { return static_cast<typename Out::value_type>(c); });
}

// Appends the run of ASCII units starting at aPos and returns its end. The
// check and the copy share one pass, sixteen units at a time in two vectors:
// the 10,300-unit request of a 50-line PRINTFR takes 26K instructions, 34K
// with one vector of eight, 54K four units per word and 90K when checked
// first and copied after (callgrind).
size_t AppendAsciiRun(std::string& aOut, std::u16string_view aText, size_t aPos) {
    using Units = uint16_t __attribute__((vector_size(16)));
    using Bytes = uint8_t __attribute__((vector_size(8)));
    constexpr size_t kPerVector = sizeof(Units) / sizeof(char16_t);
    const size_t at = aOut.size();
    aOut.resize(at + (aText.size() - aPos));
    char* to = aOut.data() + at;
    const char16_t* from = aText.data() + aPos;
    const char16_t* const end = aText.data() + aText.size();
    while (end - from >= static_cast<ptrdiff_t>(2 * kPerVector)) {
        Units low;
        Units high;
        std::memcpy(&low, from, sizeof low);
        std::memcpy(&high, from + kPerVector, sizeof high);
        const Units above = (low | high) & 0xFF80;
        uint64_t halves[2];
        std::memcpy(halves, &above, sizeof halves);
        if ((halves[0] | halves[1]) != 0) break;
        const Bytes lowBytes = __builtin_convertvector(low, Bytes);
        const Bytes highBytes = __builtin_convertvector(high, Bytes);
        std::memcpy(to, &lowBytes, sizeof lowBytes);
        std::memcpy(to + kPerVector, &highBytes, sizeof highBytes);
        to += 2 * kPerVector;
        from += 2 * kPerVector;
    }
    while (from != end && *from < 0x80) *to++ = static_cast<char>(*from++);
    aOut.resize(static_cast<size_t>(to - aOut.data()));
    return static_cast<size_t>(from - aText.data());
}

}  // namespace

std::u16string Utf8ToUtf16(std::string_view aText) {
    std::u16string out;
    out.reserve(aText.size());
    size_t pos = 0;
    while (pos < aText.size()) {
        // Request and log texts are nearly all ASCII: copy such runs whole
        // rather than one decoded code point at a time.
        const size_t run = AsciiRun(aText, pos);
        if (run > pos) {
            AppendAscii(out, aText, pos, run);
            pos = run;
            continue;
        }
        const char32_t cp = DecodeUtf8(aText, pos);
        if (cp >= 0x10000) {
            const char32_t v = cp - 0x10000;
            out += static_cast<char16_t>(0xD800 + (v >> 10));
            out += static_cast<char16_t>(0xDC00 + (v & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
    }
    return out;
}

std::string Utf16ToUtf8(std::u16string_view aText) {
    std::string out;
    out.reserve(aText.size());
    for (size_t i = 0; i < aText.size(); ++i) {
        if (aText[i] < 0x80) {
            i = AppendAsciiRun(out, aText, i) - 1;
            continue;
        }
        const char16_t u = aText[i];
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < aText.size() && aText[i + 1] >= 0xDC00 &&
            aText[i + 1] <= 0xDFFF) {
            AppendUtf8(out, 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (aText[i + 1] - 0xDC00));
            ++i;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            AppendUtf8(out, kReplacement);
        } else {
            AppendUtf8(out, u);
        }
    }
    return out;
}

size_t Utf16Length(std::string_view aText) {
    size_t units = 0;
    size_t pos = 0;
    while (pos < aText.size()) {
        const size_t run = AsciiRun(aText, pos);
        if (run > pos) {
            units += run - pos;
            pos = run;
            continue;
        }
        units += DecodeUtf8(aText, pos) >= 0x10000 ? 2 : 1;
    }
    return units;
}

std::string Utf16Mid(std::string_view aText, size_t aStart, size_t aCount) {
    // In ASCII text bytes and code units coincide.
    if (AsciiRun(aText, 0) == aText.size()) {
        return aStart >= aText.size() ? std::string() : std::string(aText.substr(aStart, aCount));
    }
    const std::u16string wide = Utf8ToUtf16(aText);
    if (aStart >= wide.size()) {
        return {};
    }
    return Utf16ToUtf8(std::u16string_view(wide).substr(aStart, aCount));
}

std::string Utf16Left(std::string_view aText, size_t aCount) {
    return Utf16Mid(aText, 0, aCount);
}

std::string Utf16PadRight(std::string_view aText, size_t aWidth, char aFill) {
    std::string out = Utf16Left(aText, aWidth);
    const size_t len = Utf16Length(out);
    out.append(aWidth - len, aFill);
    return out;
}

std::string Utf16PadLeft(std::string_view aText, size_t aWidth, char aFill) {
    std::string out = Utf16Left(aText, aWidth);
    const size_t len = Utf16Length(out);
    return std::string(aWidth - len, aFill) + out;
}

}  // namespace zn
