// Text conversion through the cached iconv converters: GBK and UTF-16 against UTF-8.
#include "core/GbkText.h"
#include "core/Utf16Text.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

struct Utf16Case
{
    std::u16string utf16;
    std::string utf8;
};

class Utf16RoundTrip : public testing::TestWithParam<Utf16Case>
{
};

TEST_P(Utf16RoundTrip, BothWays)
{
    const Utf16Case& c = GetParam();
    EXPECT_EQ(utf16::ToUtf8(c.utf16), c.utf8);
    EXPECT_EQ(utf16::FromUtf8(c.utf8), c.utf16);
}

INSTANTIATE_TEST_SUITE_P(Texts, Utf16RoundTrip,
                         testing::Values(Utf16Case{u"COM5", "COM5"}, Utf16Case{u"", ""},
                                         Utf16Case{u"\u4E32\u53E3", "\xE4\xB8\xB2\xE5\x8F\xA3"},
                                         Utf16Case{u"\U0001F600", "\xF0\x9F\x98\x80"}));

TEST(Utf16Text, UnitsThatDoNotConvertBecomeQuestionMarks)
{
    // A lone surrogate is one unit: the text after it stays in step.
    EXPECT_EQ(utf16::ToUtf8(std::u16string{u'A', static_cast<char16_t>(0xD800), u'B'}), "A?B");
    EXPECT_EQ(utf16::ToUtf8(std::u16string(1, static_cast<char16_t>(0xDC00))), "?");
    // A byte that is no UTF-8 becomes one '?' unit.
    EXPECT_EQ(utf16::FromUtf8("C\xFFM"), u"C?M");
}

TEST(TextConversion, ConvertersServeSeveralThreadsAtOnce)
{
    const std::string utf8 = "设备信息COM5";
    const std::string gbkBytes = gbk::FromUtf8(utf8);
    std::vector<std::thread> threads;
    std::vector<int> wrong(8, 0);
    for (std::size_t t = 0; t < wrong.size(); ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 2000; ++i) {
                wrong[t] += gbk::ToUtf8(gbkBytes) != utf8;
                wrong[t] += utf16::ToUtf8(utf16::FromUtf8(utf8)) != utf8;
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    for (const int count : wrong) {
        EXPECT_EQ(count, 0);
    }
}

TEST(TextConversion, ADamagedCallLeavesTheNextOneClean)
{
    // A cut double-byte character at the end must not carry over into the next text.
    EXPECT_EQ(gbk::ToUtf8(std::string("\xC9", 1)), "?");
    EXPECT_EQ(gbk::ToUtf8(gbk::FromUtf8("设备")), "设备");
}

} // namespace
