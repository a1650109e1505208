/*
 * Reads fixed-width fields from printer answers by 1-based UTF-16 position, turns them into
 * integers, zero-pads numbers for commands, and trims blanks from text.
 */
#include "fpmate/answer_fields.h"

#include "types/format_number.h"
#include "types/unicode.h"
#include "documents/krpt_util.h"

namespace zn {

std::string AnswerField(std::string_view aText, size_t aPosition, size_t aLength) {
    // Position 0 or a position past the text gives an empty field. With ten units, position 10 and
    // length 5 return only the last unit.
    if (aPosition == 0 || aPosition > Utf16Length(aText)) {
        return {};
    }
    return Utf16Mid(aText, aPosition - 1, aLength);
}

int32_t AnswerInteger(std::string_view aText, size_t aPosition, size_t aLength) {
    return krptUtil::StrToInteger(AnswerField(aText, aPosition, aLength));
}

std::string Num2(std::string_view aElement, int32_t aValue) {
    return FormatField(aElement, int64_t{aValue}, 2);
}

std::string Num4(std::string_view aElement, int32_t aValue) {
    return FormatField(aElement, int64_t{aValue}, 4);
}

std::string TrimBlanks(std::string_view aText) {
    // Every byte up to space counts as blank, control characters included; the unsigned cast keeps
    // UTF-8 bytes above 0x7F from being trimmed.
    const auto isBlank = [](char aChar) { return static_cast<unsigned char>(aChar) <= ' '; };
    size_t first = 0;
    size_t last = aText.size();
    while (first < last && isBlank(aText[first])) ++first;
    while (last > first && isBlank(aText[last - 1])) --last;
    return std::string(aText.substr(first, last - first));
}

}  // namespace zn
