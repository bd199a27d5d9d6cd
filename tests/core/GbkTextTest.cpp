/*
 * Checks conversion between UTF-8 and GBK, and the cutting of GBK text to a byte limit or a field
 * width. The fit cases are written in UTF-8, converted, cut and then compared as GBK bytes.
 */
#include "core/GbkText.h"

#include <gtest/gtest.h>

namespace {

TEST(GbkText, RoundTripsChinese)
{
    const std::string utf8 = "设备信息";
    const std::string bytes = gbk::FromUtf8(utf8);
    EXPECT_EQ(bytes.size(), 8u);
    EXPECT_EQ(gbk::ToUtf8(bytes), utf8);
}

TEST(GbkText, DamagedBytesBecomeQuestionMarks)
{
    // 0x81 starts a double-byte character; alone at the end it cannot convert.
    EXPECT_EQ(gbk::ToUtf8(std::string("ab\x81", 3)), "ab?");
}

struct FitCase
{
    const char* utf8;
    // Counts GBK bytes, not characters: "设备" takes 4, so a limit of 3 leaves room for "设" alone
    // and one byte stays unused.
    std::size_t limit;
    const char* expected;
};

class GbkFit : public testing::TestWithParam<FitCase>
{
};

TEST_P(GbkFit, NeverSplitsACharacter)
{
    const FitCase& c = GetParam();
    EXPECT_EQ(std::string(gbk::FitPrefix(gbk::FromUtf8(c.utf8), c.limit)),
              gbk::FromUtf8(c.expected));
}

INSTANTIATE_TEST_SUITE_P(Cases, GbkFit,
                         testing::Values(FitCase{"abc", 15, "abc"}, FitCase{"设备", 3, "设"},
                                         FitCase{"a设备", 4, "a设"},
                                         FitCase{"一二三四五六七八", 15, "一二三四五六七"},
                                         FitCase{"a一二三四五六七八", 15, "a一二三四五六七"},
                                         FitCase{"", 15, ""}));

TEST(GbkText, FieldTextStopsAtNulOrWidth)
{
    const char withNul[6] = {'C', 'O', 'M', '5', '\0', 'x'};
    EXPECT_EQ(gbk::FieldText(withNul, sizeof withNul), "COM5");
    // No NUL here, so the width passed in is all that ends the text.
    const char full[4] = {'A', 'B', 'C', 'D'};
    EXPECT_EQ(gbk::FieldText(full, sizeof full), "ABCD");
}

} // namespace
