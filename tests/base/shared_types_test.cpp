/*
 * Tests the shared value types: the fixed-point Currency, the fixed-width number printer, ISO
 * date-time text, and UTF-8/UTF-16 conversion. Most tests are tables that pair an input with the
 * expected raw value or text, and they name the input in each failure message.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "types/currency.h"
#include "types/datetime.h"
#include "types/error.h"
#include "types/format_number.h"
#include "types/unicode.h"

namespace zn {
namespace {

// Raw holds ten-thousandths, so "12.5" is 125000. Surrounding spaces, a leading sign and exponents
// are accepted. Digits past the fourth decimal round half to even: "0.00005" is half a unit and
// goes to 0, "0.00015" goes to 2, and "1.23455" goes to 12346.
TEST(CurrencyParse, ReadsDecimalTextRoundingHalvesToEven) {
    const struct {
        const char* text;
        int64_t raw;
    } cases[] = {
        {"12.5", 125000},   {"  12.5  ", 125000}, {"1.23456", 12346}, {"1e2", 1000000},
        {"0.00005", 0},     {"0.00015", 2},       {"-0.25", -2500},   {"+3", 30000},
        {"1.5E-3", 15},     {"0", 0},             {"000.10", 1000},   {".5", 5000},
        {"922337203685477.5807", INT64_MAX},      {"-922337203685477.5808", INT64_MIN},
        {"-922337203685477.58075", INT64_MIN},    {"-9223372036854775808e-4", INT64_MIN},
        {"99999999999999.9999", 999999999999999999}, {"-99999999999999.9999", -999999999999999999},
        {"123456789012345.1", 1234567890123451000},   {"00000000000000000012.5", 125000},
        {"1.2345", 12345},  {"1.23455", 12346},   {"5.", 50000},      {"-0", 0},
        {"1e0", 10000},     {"12345678901234", 123456789012340000},
    };
    // At the range edges, "-922337203685477.58075" is raw -9223372036854775807.5. That rounds to
    // the even INT64_MIN, so it still fits.
    for (const auto& c : cases) {
        EXPECT_EQ(Currency::Parse(c.text).Raw(), c.raw) << c.text;
    }
}

// Comma or grouping separators, stray or misplaced signs, and empty text all raise.
// "922337203685477.58075" mirrors the accepted negative case: its raw value of ...807.5 rounds to
// the even ...808, one past INT64_MAX, so it raises.
TEST(CurrencyParse, RejectsWhatIsNotAPlainDecimal) {
    for (const char* text : {"12,5", "1,250.00", "", " ", "abc", "1e", "1.2.3", "--1", "12 5",
                             "922337203685477.5808", "1e30", "922337203685477.58075",
                             "-922337203685477.5809", "9223372036854775808e-4", "-", "-.", "1-", "1.5-"}) {
        EXPECT_THROW(Currency::Parse(text), Error) << text;
    }
}

// ToGeneral drops trailing zeros and takes an optional decimal separator. ToFixed rounds halves
// away from zero, so 1.005 at two decimals gives 1.01 and -1.005 gives -1.01.
TEST(CurrencyText, GeneralAndFixedForms) {
    EXPECT_EQ(Currency::Parse("12.5").ToGeneral(), "12.5");
    EXPECT_EQ(Currency::Parse("10").ToGeneral(), "10");
    EXPECT_EQ(Currency().ToGeneral(), "0");
    EXPECT_EQ(Currency::Parse("-0.25").ToGeneral(), "-0.25");
    EXPECT_EQ(Currency::Parse("5.5").ToGeneral(','), "5,5");
    EXPECT_EQ(Currency::Parse("1.005").ToFixed(2), "1.01");
    EXPECT_EQ(Currency::Parse("-1.005").ToFixed(2), "-1.01");
    EXPECT_EQ(Currency::Parse("9.9995").ToFixed(3), "10.000");
    EXPECT_EQ(Currency::FromUnits(3).ToFixed(0), "3");
}

// Only the first dropped digit decides. Raw 1049 is 0.1049, which gives "0.1" at one decimal, not
// the 0.11 that rounding step by step through 0.105 would give. Raw 999950 drops a "5" and carries
// up to "100.00". A result that rounds to zero loses its sign, so -49 prints "0.00". INT64_MIN at
// zero decimals prints a value beyond the integer range, which is still valid as text.
TEST(CurrencyText, FixedFormRoundsOnlyOnTheFirstDigitDropped) {
    const struct {
        int64_t raw;
        int decimals;
        const char* fixed;
    } cases[] = {
        {4999, 0, "0"},       {5000, 0, "1"},         {-5000, 0, "-1"},        {-4999, 0, "0"},
        {-49, 2, "0.00"},     {-50, 2, "-0.01"},      {1049, 1, "0.1"},        {999950, 2, "100.00"},
        {12345, 4, "1.2345"}, {12345, 6, "1.234500"}, {0, 3, "0.000"},         {-10000, 5, "-1.00000"},
        {INT64_MAX, 2, "922337203685477.58"},         {INT64_MIN, 0, "-922337203685478"},
        {INT64_MIN, 4, "-922337203685477.5808"},
        {5, 4, "0.0005"},     {-5, 3, "-0.001"},      {7, 1, "0.0"},           {-1, 4, "-0.0001"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Currency::FromRaw(c.raw).ToFixed(c.decimals), c.fixed) << c.raw << " to " << c.decimals;
    }
}

// 10 × 0.22 gives raw 22000. FromDouble scales to ten-thousandths and rounds halves to even, as
// 2.5 → 2 and 3.5 → 4 show. A value far outside the range raises.
TEST(CurrencyArithmetic, ProductsRoundHalvesToEven) {
    EXPECT_EQ((Currency::Parse("10") * 0.22).Raw(), 22000);
    EXPECT_EQ(Currency::FromDouble(0.00025).Raw(), 2);
    EXPECT_EQ(Currency::FromDouble(0.00035).Raw(), 4);
    EXPECT_THROW(Currency::FromDouble(1e300), Error);
}

// Overflow raises instead of wrapping, and a compound assignment that would overflow leaves its
// target unchanged. -max fits, but -min has no positive counterpart and raises.
TEST(CurrencyArithmetic, SumsBeyondTheRangeRaiseInsteadOfWrapping) {
    const Currency max = Currency::FromRaw(INT64_MAX);
    const Currency min = Currency::FromRaw(INT64_MIN);
    const Currency tenth = Currency::FromRaw(1000);
    EXPECT_EQ((max - tenth + tenth).Raw(), INT64_MAX);
    EXPECT_EQ((min + tenth - tenth).Raw(), INT64_MIN);
    EXPECT_EQ((-max).Raw(), -INT64_MAX);
    EXPECT_THROW(max + tenth, Error);
    EXPECT_THROW(min - tenth, Error);
    EXPECT_THROW(tenth - min, Error);
    EXPECT_THROW(-min, Error);
    Currency total = max;
    EXPECT_THROW(total += tenth, Error);
    EXPECT_EQ(total, max);
    total = min;
    EXPECT_THROW(total -= tenth, Error);
    EXPECT_EQ(total, min);
}

// The arguments are value, width, decimals, separator and sign flag. The value is written with its
// decimals as digits and zero-padded to the width: 12.5 with two decimals is 1250, padded to
// "000001250". The sign and the separator each take one place of the width, as in "001.01". When
// there are too many digits the rightmost are kept, so 123456 in three places prints "456".
TEST(FormatNumberTest, FixedWidthPrinterFields) {
    EXPECT_EQ(FormatNumber(12.5, 9, 2, "", false), "000001250");
    EXPECT_EQ(FormatNumber(12.5, 9, 2, "", true), "+00001250");
    EXPECT_EQ(FormatNumber(Currency::Parse("12.5"), 9, 2, "", true), "+00001250");
    EXPECT_EQ(FormatNumber(22.0, 4, 2, "", false), "2200");
    EXPECT_EQ(FormatNumber(1.005, 6, 2, ".", false), "001.01");
    EXPECT_EQ(FormatNumber(123456.0, 3, 0, "", false), "456");
    // A whole number of 67 digits, far beyond any amount: still its own last digits.
    EXPECT_EQ(FormatNumber(std::ldexp(1.0, 220), 8, 2, "", false), "64057600");
    // A tiny negative value keeps its minus sign even though its digits round to zero.
    EXPECT_EQ(FormatNumber(-1e-320, 5, 2, ",", true), "-0,00");
}

// Parsing reads fields at fixed offsets. Separators are not checked and text after the seconds is
// ignored. A ".5" fraction is 500 ms, yet the seconds shown without milliseconds are not rounded
// up. An unreadable fraction counts as zero.
TEST(DateTimeIso, FormatsAndParsesFixedPositions) {
    EXPECT_EQ(FormatISODateTime(0), "1899-12-30T00:00:00");
    const TDateTime t = ParseISODateTime("2024-02-29T13:45:07.250");
    EXPECT_EQ(FormatISODateTime(t, true), "2024-02-29T13:45:07.250");
    EXPECT_EQ(FormatISODateTime(ParseISODateTime("2024-02-29T13:45:07.5")), "2024-02-29T13:45:07");
    EXPECT_EQ(FormatISODateTime(ParseISODateTime("2024-02-29T13:45:07.x"), true), "2024-02-29T13:45:07.000");
    EXPECT_EQ(FormatISODateTime(ParseISODateTime("2024/02/29 13-45-07Zjunk")), "2024-02-29T13:45:07");
    EXPECT_DOUBLE_EQ(EncodeDate(1900, 1, 1), 2.0);
}

// Years outside four digits keep printf's "%04d" form.
TEST(DateTimeIso, FormatsEveryYear) {
    // The fraction .999 of a day is 86313.6 seconds, which is 23:58:33 with 600 ms. For negative
    // values the date comes from the integer part and the size of the fraction gives the time, so
    // -0.5 is noon of day 0.
    const struct {
        TDateTime value;
        const char* text;
        const char* withMilliseconds;
    } cases[] = {
        {2958466.0, "10000-01-01T00:00:00", "10000-01-01T00:00:00.000"},
        {2958465.999, "9999-12-31T23:58:33", "9999-12-31T23:58:33.600"},
        {-693594.0, "0000-12-31T00:00:00", "0000-12-31T00:00:00.000"},
        {-693960.5, "-001-12-31T12:00:00", "-001-12-31T12:00:00.000"},
        {-700000.0, "-017-06-18T00:00:00", "-017-06-18T00:00:00.000"},
        {45000.123456789, "2023-03-15T02:57:46", "2023-03-15T02:57:46.667"},
        {-0.5, "1899-12-30T12:00:00", "1899-12-30T12:00:00.000"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FormatISODateTime(c.value), c.text);
        EXPECT_EQ(FormatISODateTime(c.value, true), c.withMilliseconds);
    }
}

// Impossible dates, a missing time part, hour 24 and empty text all raise an Error that quotes the
// text in brackets.
TEST(DateTimeIso, RejectsDatesThatDoNotExist) {
    for (const char* text : {"2024-02-30T10:00:00", "2024-02-29", "2024-13-01T00:00:00", "20x4-01-01T00:00:00",
                             "2024-01-01T24:00:00", ""}) {
        try {
            ParseISODateTime(text);
            ADD_FAILURE() << text;
        } catch (const Error& e) {
            EXPECT_EQ(std::string(e.what()), std::string("DateTime Format invalid: [") + text + "]");
        }
    }
}

// Bad input never raises. Each invalid or cut-off UTF-8 byte becomes U+FFFD, so the cut-off tail
// gives two of them, and a lone high surrogate becomes the UTF-8 form of U+FFFD. Utf16Length
// counts UTF-16 units, so a four-byte sequence counts as two. PadRight fills with spaces up to the
// width, and PadLeft cuts longer text to the width, keeping its start. Mid counts from zero.
TEST(Unicode, ConversionsNeverFail) {
    EXPECT_EQ(Utf16ToUtf8(Utf8ToUtf16("caff\xC3\xA8 \xE2\x82\xAC \xF0\x9F\x98\x80")),
              "caff\xC3\xA8 \xE2\x82\xAC \xF0\x9F\x98\x80");
    EXPECT_EQ(Utf8ToUtf16("a\xFF" "b"), u"a\uFFFDb");
    EXPECT_EQ(Utf8ToUtf16("\xE2\x82"), u"\uFFFD\uFFFD");
    EXPECT_EQ(Utf16ToUtf8(std::u16string(1, char16_t(0xD800)) + u"x"), "\xEF\xBF\xBDx");
    EXPECT_EQ(Utf16Length("\xF0\x9F\x98\x80" "ab\xC3\xA8"), 5u);
    EXPECT_EQ(Utf16PadRight("\xC3\xA8", 3), "\xC3\xA8  ");
    EXPECT_EQ(Utf16PadLeft("abcdef", 3), "abc");
    EXPECT_EQ(Utf16Mid("abcdef", 2, 2), "cd");
    // ASCII runs around other characters, and ranges past the end.
    EXPECT_EQ(Utf8ToUtf16("ab\xC3\xA8" "cd\xFF"), u"ab\u00E8cd\uFFFD");
    EXPECT_EQ(Utf16ToUtf8(u"ab\u00E8cd\U0001F600e"), "ab\xC3\xA8" "cd\xF0\x9F\x98\x80" "e");
    EXPECT_EQ(Utf16Length("ab\xFF" "cd\xF0\x9F\x98\x80"), 7u);
    EXPECT_EQ(Utf16Mid("abc", 5, 1), "");
    EXPECT_EQ(Utf16Mid("abc", 1, 99), "bc");
    EXPECT_EQ(Utf16Mid("a\xC3\xA8" "bc", 1, 2), "\xC3\xA8" "b");
}

// Long ASCII runs are scanned a word or a vector at a time: a character
// beyond ASCII is found wherever it stands in or after one.
TEST(Unicode, OtherCharactersAnywhereInLongAsciiRuns) {
    // The non-ASCII character is placed at every offset of a 40-character string, so it lands at
    // each position of a scanned block and in the tail after the last full block.
    for (size_t at = 0; at <= 39; ++at) {
        const std::string utf8 = std::string(at, 'a') + "\xC3\xA8" + std::string(39 - at, 'b');
        const std::u16string utf16 = std::u16string(at, u'a') + u"\u00E8" + std::u16string(39 - at, u'b');
        EXPECT_EQ(Utf8ToUtf16(utf8), utf16) << at;
        EXPECT_EQ(Utf16ToUtf8(utf16), utf8) << at;
        EXPECT_EQ(Utf16Length(utf8), 40u) << at;
        EXPECT_EQ(Utf16ToUtf8(std::u16string(at, u'a') + u"\u0100"), std::string(at, 'a') + "\xC4\x80") << at;
        // U+007F is the last ASCII code and U+0080 the first beyond it, so this checks the exact
        // boundary of the ASCII test.
        EXPECT_EQ(Utf16ToUtf8(std::u16string(at, u'\x7F') + u"\u0080" + std::u16string(9, u'c')),
                  std::string(at, '\x7F') + "\xC2\x80" + std::string(9, 'c'))
            << at;
    }
}

}  // namespace
}  // namespace zn
