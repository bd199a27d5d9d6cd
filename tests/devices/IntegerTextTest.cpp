/*
 * Checks the conversion between decimal text and 32-bit integers. Parsing skips leading white
 * space, takes at most one sign and reads digits up to the first other character. Text with no
 * digits there gives 0, so the result alone cannot tell "abc" from "0".
 */
#include "devices/IntegerText.h"

#include <gtest/gtest.h>
#include <limits>

namespace {

struct IntegerCase
{
    const char* text;
    std::int32_t value;
};

class ParseIntegerTest : public testing::TestWithParam<IntegerCase>
{
};

TEST_P(ParseIntegerTest, ConvertsLikeTheDialogExpects)
{
    EXPECT_EQ(fields::ParseInteger(GetParam().text), GetParam().value) << GetParam().text;
}

constexpr std::int32_t Max = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t Min = std::numeric_limits<std::int32_t>::min();

// "0x10" gives 0 because reading stops at the x, and "+-1" gives 0 because a second sign is no
// digit. Leading zeros do not count towards the range: 25 of them before 42 still give 42.
INSTANTIATE_TEST_SUITE_P(
    Texts, ParseIntegerTest,
    testing::Values(IntegerCase{"80", 80}, IntegerCase{"80abc", 80}, IntegerCase{"", 0},
                    IntegerCase{"abc", 0}, IntegerCase{"  \t\n4001", 4001}, IntegerCase{"-12", -12},
                    IntegerCase{"+12", 12}, IntegerCase{"-", 0}, IntegerCase{"+-1", 0},
                    IntegerCase{"- 1", 0}, IntegerCase{"1 2", 1}, IntegerCase{"007", 7},
                    IntegerCase{"0x10", 0}, IntegerCase{"2147483647", Max},
                    IntegerCase{"-2147483648", Min},
                    // Out of range: the nearest end of the range, never overflow.
                    IntegerCase{"2147483648", Max}, IntegerCase{"-2147483649", Min},
                    IntegerCase{"99999999999999999999999999", Max},
                    IntegerCase{"-99999999999999999999999999", Min},
                    IntegerCase{"000000000000000000000000042", 42}));

TEST(FormatInteger, Decimal)
{
    EXPECT_EQ(fields::FormatInteger(0), "0");
    EXPECT_EQ(fields::FormatInteger(-7), "-7");
    EXPECT_EQ(fields::FormatInteger(Max), "2147483647");
    // The lowest value has no positive counterpart in 32 bits, so negating it before printing
    // would overflow.
    EXPECT_EQ(fields::FormatInteger(Min), "-2147483648");
}

} // namespace
