/*
 * Formats text and money for the printer's fixed-width lines. The text helpers replace control
 * bytes with spaces and measure and cut widths in UTF-16 units through zn. The money helpers treat
 * Currency raw values as four decimals and reduce them to whole cents with DivideRounded. Products
 * are computed in 128-bit integers so that large quantities and prices do not overflow before the
 * division.
 */
#include "tools/fpmate-sim/print_layout.h"

#include "types/unicode.h"

namespace fpmate {

namespace {

using i128 = __int128;

// Divides rounding halves away from zero.
int64_t DivideRounded(i128 aNumerator, i128 aDenominator) {
    // Flipping both signs leaves the quotient unchanged and lets the rounding below assume a
    // positive denominator; a zero denominator is not handled here.
    if (aDenominator < 0) {
        aNumerator = -aNumerator;
        aDenominator = -aDenominator;
    }
    const bool negative = aNumerator < 0;
    const i128 magnitude = negative ? -aNumerator : aNumerator;
    // (2m + d) / 2d is m/d plus one half, truncated: m = 250, d = 100 gives 600 / 200 = 3, m = 249
    // gives 598 / 200 = 2, and -250 comes back as -3.
    const i128 quotient = (magnitude * 2 + aDenominator) / (aDenominator * 2);
    return static_cast<int64_t>(negative ? -quotient : quotient);
}

std::string GroupThousands(const std::string& aDigits) {
    std::string out;
    const size_t n = aDigits.size();
    for (size_t i = 0; i < n; ++i) {
        // A dot goes before each digit that has a multiple of three digits after it: "1234567"
        // becomes "1.234.567".
        if (i > 0 && (n - i) % 3 == 0) out += '.';
        out += aDigits[i];
    }
    return out;
}

}  // namespace

std::string PrintableText(std::string_view aText) {
    std::string out(aText);
    for (char& c : out) {
        const unsigned char u = static_cast<unsigned char>(c);
        // Bytes from 0x80 up are kept, so UTF-8 sequences survive.
        if (u < 0x20 || u == 0x7f) c = ' ';
    }
    return out;
}

std::string FitLine(std::string_view aText) {
    const std::string text = PrintableText(aText);
    if (zn::Utf16Length(text) <= kLineWidth) return text;
    return zn::Utf16Left(text, kLineWidth);
}

std::string Center(std::string_view aText) {
    std::string text = FitLine(aText);
    const size_t length = zn::Utf16Length(text);
    // Only the left side is padded: a 10-unit text on a 46-column line gets 18 spaces.
    return std::string((kLineWidth - length) / 2, ' ') + text;
}

std::string LeftRight(std::string_view aLeft, std::string_view aRight) {
    const std::string right = FitLine(aRight);
    const size_t rightLength = zn::Utf16Length(right);
    // The right part wins: it is kept whole, and the left part is cut to the room left, keeping
    // one separating space when there is a left part; with 46 columns and "12,50" on the right,
    // the left keeps at most 40 units and is padded to 41.
    if (rightLength >= kLineWidth) return right;
    const size_t room = kLineWidth - rightLength - (aLeft.empty() ? 0 : 1);
    std::string left = PrintableText(aLeft);
    if (zn::Utf16Length(left) > room) left = zn::Utf16Left(left, room);
    return zn::Utf16PadRight(left, kLineWidth - rightLength) + right;
}

std::string FormatAmount(zn::Currency aValue) {
    const int64_t cents = ToCents(aValue);
    const bool negative = cents < 0;
    const uint64_t magnitude = negative ? static_cast<uint64_t>(-cents) : static_cast<uint64_t>(cents);
    // 12345.678 rounds to 1234568 cents and prints as "12.345,68"; -150 cents prints as "-1,50".
    std::string fraction = std::to_string(magnitude % 100);
    if (fraction.size() < 2) fraction.insert(0, "0");
    return (negative ? "-" : "") + GroupThousands(std::to_string(magnitude / 100)) + "," + fraction;
}

std::string FormatQuantity(zn::Currency aValue) {
    return aValue.ToGeneral(',');
}

std::string FormatRate(int aHundredths) {
    // Hundredths times 100 in raw units is the rate itself at four decimals: 2200 becomes 22.
    return zn::Currency::FromRaw(static_cast<int64_t>(aHundredths) * 100).ToGeneral(',') + "%";
}

std::string ZeroPad(int64_t aValue, int aWidth) {
    // The sign is dropped and longer numbers are not cut: ZeroPad(7, 2) is "07", ZeroPad(-5, 3) is
    // "005" and ZeroPad(123, 2) is "123".
    std::string text = std::to_string(aValue < 0 ? -aValue : aValue);
    if (static_cast<int>(text.size()) < aWidth) text.insert(0, static_cast<size_t>(aWidth) - text.size(), '0');
    return text;
}

std::string FormatPrintedDateTime(zn::TDateTime aValue) {
    const zn::DateTimeParts p = zn::DecodeDateTime(aValue);
    return ZeroPad(p.day, 2) + "-" + ZeroPad(p.month, 2) + "-" + ZeroPad(p.year, 4) + " " + ZeroPad(p.hour, 2) +
           ":" + ZeroPad(p.minute, 2);
}

std::string FormatPrintedDate(zn::TDateTime aValue) {
    const zn::DateTimeParts p = zn::DecodeDateTime(aValue);
    return ZeroPad(p.day, 2) + "-" + ZeroPad(p.month, 2) + "-" + ZeroPad(p.year, 4);
}

int64_t ToCents(zn::Currency aValue) {
    // Raw units are ten-thousandths, so dividing by 100 gives cents: raw 125050 (12.505) becomes
    // 1251.
    return DivideRounded(aValue.Raw(), 100);
}

zn::Currency FromCents(int64_t aCents) {
    return zn::Currency::FromRaw(aCents * 100);
}

zn::Currency RoundToCents(zn::Currency aValue) {
    return FromCents(ToCents(aValue));
}

zn::Currency ScaleToCents(zn::Currency aValue, int64_t aNumerator, int64_t aDenominator) {
    // A zero denominator yields a zero amount instead of a division; otherwise raw 100000 (10.00)
    // times 1/3 gives 100000 / 300 = 333.3, which rounds to 333 cents.
    if (aDenominator == 0) return zn::Currency();
    return FromCents(DivideRounded(static_cast<i128>(aValue.Raw()) * aNumerator, static_cast<i128>(aDenominator) * 100));
}

zn::Currency MultiplyToCents(zn::Currency aQuantity, zn::Currency aUnitPrice) {
    // Both carry four decimals: the product carries eight, cents keep two.
    const i128 product = static_cast<i128>(aQuantity.Raw()) * aUnitPrice.Raw();
    // Quantity 1.5 (raw 15000) times price 2.99 (raw 29900) is 448500000; divided by 1000000 that
    // is 448.5, which rounds to 449 cents, or 4.49.
    return FromCents(DivideRounded(product, static_cast<i128>(zn::Currency::kScale) * 100));
}

std::string HtmlEscape(std::string_view aText) {
    std::string out;
    out.reserve(aText.size());
    // Only &, <, > and the double quote are escaped, which covers text inside elements and
    // double-quoted attributes.
    for (char c : aText) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: out += c;
        }
    }
    return out;
}

}  // namespace fpmate
