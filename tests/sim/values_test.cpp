/*
 * Checks the simulator's value helpers against fixed examples: reading and writing fixed-point
 * amounts, counting and cutting UTF-8 text in UTF-16 units, and building and splitting printer
 * times. The tests share no state.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "tools/fpmate-sim/amount.h"
#include "tools/fpmate-sim/printer_time.h"
#include "tools/fpmate-sim/sim_error.h"
#include "tools/fpmate-sim/text_units.h"

namespace simtest {
namespace {

using fpmate::Amount;

TEST(AmountTest, ReadsOnlyPlainNumbersWithinTheirDecimals) {
    struct Case {
        const char* text;
        int decimals;
        std::optional<int64_t> raw;
    };
    const Case cases[] = {
        {"12.50", 2, 125000},
        {" 7 ", 2, 70000},
        {"-1.5", 2, -15000},
        {"+0.001", 3, 10},
        {"0.250", 2, std::nullopt},  // three decimals where two are allowed
        {".5", 2, std::nullopt},
        {"5.", 2, std::nullopt},
        {"1,50", 2, std::nullopt},
        {"1e3", 2, std::nullopt},
        {"1 000", 2, std::nullopt},
        {"", 2, std::nullopt},
        {"-", 2, std::nullopt},
        {"922337203685477.5807", 4, INT64_MAX},
        {"922337203685477.5808", 4, std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<Amount> value = Amount::Read(c.text, c.decimals);
        ASSERT_EQ(value.has_value(), c.raw.has_value()) << c.text;
        if (value) {
            EXPECT_EQ(value->Raw(), *c.raw) << c.text;
        }
    }
}

// 125050 is 12.505, so Fixed(2) rounds the half away from zero to 12.51 or -12.51. -0.004 rounds
// to zero and loses its sign. Shortest drops trailing zeros and a bare point and uses the given
// separator. A sum that overflows throws instead of wrapping.
TEST(AmountTest, WritesFixedAndShortestText) {
    EXPECT_EQ(Amount::FromRaw(125050).Fixed(2), "12.51");
    EXPECT_EQ(Amount::FromRaw(-125050).Fixed(2), "-12.51");
    EXPECT_EQ(Amount::FromRaw(-40).Fixed(2), "0.00");
    EXPECT_EQ(Amount::FromUnits(22).Fixed(0), "22");
    EXPECT_EQ(Amount::FromRaw(15000).Shortest(','), "1,5");
    EXPECT_EQ(Amount::FromRaw(3750).Shortest(','), "0,375");
    EXPECT_EQ(Amount::FromUnits(2).Shortest(','), "2");
    EXPECT_THROW(Amount::FromRaw(INT64_MAX) + Amount::FromRaw(1), fpmate::SimError);
}

// Lengths count UTF-16 code units, not bytes or characters. Padding adds spaces up to the width
// and never cuts a longer string.
TEST(TextUnitsTest, CountsAndCutsInUtf16Units) {
    const std::string euro = "\xE2\x82\xAC";      // one unit
    const std::string clef = "\xF0\x9D\x84\x9E";  // two units
    EXPECT_EQ(fpmate::Utf16Length("A" + euro + clef), 4u);
    EXPECT_EQ(fpmate::Utf16Left("A" + euro + clef, 3), "A" + euro);  // half a pair is never kept
    EXPECT_EQ(fpmate::Utf16Left("A" + euro + clef, 4), "A" + euro + clef);
    EXPECT_EQ(fpmate::Utf16PadRight(euro, 3), euro + "  ");
    EXPECT_EQ(fpmate::Utf16PadRight("ABCD", 3), "ABCD");
}

// Impossible dates and hour 24 give an empty result. Two seconds added to 23:59:58 on the last day
// of 1999 must carry into the next day and year.
TEST(PrinterTimeTest, BuildsOnlyExistingMomentsAndTakesThemApart) {
    EXPECT_TRUE(fpmate::MakeTime(2024, 2, 29));
    EXPECT_FALSE(fpmate::MakeTime(2023, 2, 29));
    EXPECT_FALSE(fpmate::MakeTime(2024, 13, 1));
    EXPECT_FALSE(fpmate::MakeTime(2024, 1, 0));
    EXPECT_FALSE(fpmate::MakeTime(2024, 1, 1, 24, 0, 0));
    const fpmate::PrinterTime time = *fpmate::MakeTime(1999, 12, 31, 23, 59, 58);
    EXPECT_EQ(fpmate::IsoText(time), "1999-12-31T23:59:58");
    EXPECT_EQ(fpmate::IsoText(time + std::chrono::seconds(2)), "2000-01-01T00:00:00");
    EXPECT_FALSE(fpmate::SameDay(time, time + std::chrono::seconds(2)));
    EXPECT_EQ(fpmate::PartsOf(fpmate::FromMilliseconds(fpmate::MillisecondsOf(time) + 7)).millisecond, 7);
}

}  // namespace
}  // namespace simtest
