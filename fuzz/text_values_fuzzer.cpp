// The text readers and writers of single values: the first byte picks one,
// the rest is its text or, for the number formats, its value and options.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "types/currency.h"
#include "types/datetime.h"
#include "types/format_number.h"
#include "documents/krpt_util.h"
#include "fuzz_support.h"

namespace {

using namespace zn;

// Width and decimals as the printer fields use them.
constexpr int kMaxWidth = 40;
// Both limits are inclusive: ReadNumberFormat reduces a byte modulo limit + 1, so widths span
// 0..40 and decimals 0..10.
constexpr int kMaxDecimals = 10;

// The printer options decoded from three input bytes; separator points at a string literal, so the
// view stays valid after the input is consumed.
struct NumberFormat {
    int width;
    int decimals;
    bool isSigned;
    std::string_view separator;
};

// Three option bytes in front, then the value's bytes.
bool ReadNumberFormat(std::string_view& aData, NumberFormat& aFormat) {
    if (aData.size() < 3) {
        return false;
    }
    // Byte 255 gives 255 % 41 = 9, so every byte lands in the 0..40 range.
    aFormat.width = static_cast<unsigned char>(aData[0]) % (kMaxWidth + 1);
    // Byte 200 gives 200 % 11 = 2.
    aFormat.decimals = static_cast<unsigned char>(aData[1]) % (kMaxDecimals + 1);
    // Only bits 0 and 1 of the third byte are read: bit 0 picks the signed form, bit 1 the ","
    // separator.
    aFormat.isSigned = (aData[2] & 1) != 0;
    aFormat.separator = (aData[2] & 2) != 0 ? "," : "";
    aData.remove_prefix(3);
    return true;
}

template <class T>
bool ReadValue(std::string_view& aData, T& aValue) {
    // Too short an input leaves aValue and aData untouched; memcpy then copies raw bytes with no
    // alignment demand, and any trailing bytes are ignored.
    if (aData.size() < sizeof aValue) {
        return false;
    }
    std::memcpy(&aValue, aData.data(), sizeof aValue);
    aData.remove_prefix(sizeof aValue);
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize) {
    if (aSize == 0) {
        return 0;
    }
    const uint8_t choice = aData[0];
    std::string_view data(reinterpret_cast<const char*>(aData + 1), aSize - 1);
    fuzz::ExpectOnlyErrors([&] {
        // The 256 byte values fold onto seven cases, e.g. 10 % 7 = 3 runs the currency formatter.
        switch (choice % 7) {
            case 0:
                // The parsed value goes straight back through the formatter, so one input
                // exercises parser and writer together; results are dropped.
                FormatISODateTime(ParseISODateTime(data), true);
                break;
            case 1:
                Currency::Parse(data).ToGeneral();
                break;
            case 2: {
                NumberFormat format;
                double value = 0;
                // The value is read only after three option bytes succeed; inputs too short for
                // either make the case do nothing.
                if (ReadNumberFormat(data, format) && ReadValue(data, value)) {
                    FormatNumber(value, format.width, format.decimals, format.separator, format.isSigned);
                }
                break;
            }
            case 3: {
                NumberFormat format;
                int64_t raw = 0;
                if (ReadNumberFormat(data, format) && ReadValue(data, raw)) {
                    // Any 64-bit pattern reaches Currency::FromRaw, extremes included.
                    FormatNumber(Currency::FromRaw(raw), format.width, format.decimals, format.separator,
                                 format.isSigned);
                }
                break;
            }
            case 4:
                krptUtil::StrToInteger(data);
                break;
            case 5:
                krptUtil::StrToBoolean(data);
                break;
            case 6:
                krptUtil::NormalizeText(std::string(data));
                break;
        }
    });
    return 0;
}
