/*
 * Checks the arithmetic behind the tab control without opening a window: dividing the strip among
 * tabs, page area and strip per style, hit testing, the place of icon and text within a tab, and
 * the shortening of texts that are too wide. Rectangles are given as left, top, right, bottom.
 * Most checks are tables of named cases fed to one parameterised test each; the plain tests cover
 * single rules with a few values.
 */
#include "controls/TabLayout.h"
#include "core/GbkText.h"

#include <gtest/gtest.h>
#include <ostream>
#include <vector>

using tablayout::Rect;

static std::ostream& operator<<(std::ostream& out, const Rect& r)
{
    return out << "(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")";
}

namespace {

// Starting at 0 and 100 wide, so that expected edges can be read directly as sums of widths.
constexpr Rect Strip{0, 0, 100, 22};

struct ArrangeCase
{
    // Becomes the end of the test's name, so it must be unique in its table and hold only letters,
    // digits and underscores.
    const char* name;
    std::vector<int> naturalWidths;
    bool equalWidth;
    std::vector<Rect> expected;
};

class ArrangeTabsTest : public testing::TestWithParam<ArrangeCase>
{
};

TEST_P(ArrangeTabsTest, GivesTheTabRectangles)
{
    const ArrangeCase& c = GetParam();
    // Comparing whole vectors also checks the number of tabs and their order.
    EXPECT_EQ(tablayout::ArrangeTabs(Strip, c.naturalWidths, c.equalWidth), c.expected);
}

// In Overflow30And100 the limit is again 100 / 2 = 50, but it only shrinks: the first tab keeps
// its 30 and the second runs from 31 to 81. With equal widths only the count of entries matters:
// three tabs get 100 / 3 = 33 each, drawn one pixel short as 0 to 32, 33 to 65 and 66 to 98, and
// the odd pixel stays unused.
INSTANTIATE_TEST_SUITE_P(
    Cases, ArrangeTabsTest,
    testing::Values(
        // 60 + 70 overflow 100: the second pass limits both to 50, the second starting 51
        // after the first.
        ArrangeCase{"Overflow60And70", {60, 70}, false, {{0, 0, 50, 22}, {51, 0, 101, 22}}},
        ArrangeCase{"Overflow30And100", {30, 100}, false, {{0, 0, 30, 22}, {31, 0, 81, 22}}},
        // Tabs that fit keep their natural widths, each rectangle one pixel short.
        ArrangeCase{"Fits", {40, 50}, false, {{0, 0, 39, 22}, {40, 0, 89, 22}}},
        ArrangeCase{"ExactlyFull", {50, 50}, false, {{0, 0, 49, 22}, {50, 0, 99, 22}}},
        // Equal widths never take the second pass, however wide the texts.
        ArrangeCase{"EqualWidth", {500, 500}, true, {{0, 0, 49, 22}, {50, 0, 99, 22}}},
        ArrangeCase{
            "EqualWidthThree", {1, 2, 3}, true, {{0, 0, 32, 22}, {33, 0, 65, 22}, {66, 0, 98, 22}}},
        ArrangeCase{"NoPages", {}, false, {}}),
    [](const auto& info) { return info.param.name; });

// 6 + 30 - 1 = 35 ends the first tab; the second starts at 36 and ends at 36 + 40 - 1 = 75. Top
// and bottom are taken over from the strip.
TEST(TabLayoutTest, ArrangesFromTheStripsLeftEdge)
{
    const std::vector<int> widths{30, 40};
    const auto tabs = tablayout::ArrangeTabs({6, 127, 294, 149}, widths, false);
    // Stops here on a wrong count, before the elements are indexed.
    ASSERT_EQ(tabs.size(), 2u);
    EXPECT_EQ(tabs[0], (Rect{6, 127, 35, 149}));
    EXPECT_EQ(tabs[1], (Rect{36, 127, 75, 149}));
}

struct AreaCase
{
    const char* name;
    int style;
    Rect pageArea;
    Rect strip;
};

class TabAreasTest : public testing::TestWithParam<AreaCase>
{
};

TEST_P(TabAreasTest, PageAreaAndStripFollowTheStyle)
{
    const AreaCase& c = GetParam();
    const Rect client{0, 0, 300, 150};
    EXPECT_EQ(tablayout::PageArea(client, c.style), c.pageArea);
    EXPECT_EQ(tablayout::StripRect(client, c.style), c.strip);
}

// At the bottom the strip takes the last 23 rows: the page area ends at 150 - 23 = 127, where the
// strip starts, and the strip ends at 149. At the top the pages start at 23 and end 2 above the
// lower edge, at 148. The strip's left edge differs too: 6 at the bottom, 2 at the top.
INSTANTIATE_TEST_SUITE_P(
    Cases, TabAreasTest,
    testing::Values(AreaCase{"Bottom", TabStyleBottom, {2, 2, 298, 127}, {6, 127, 294, 149}},
                    AreaCase{"Top", TabStyleTop, {2, 23, 298, 148}, {2, 0, 294, 23}},
                    AreaCase{"BottomWinsOverTop",
                             TabStyleTop | TabStyleBottom,
                             {2, 2, 298, 127},
                             {6, 127, 294, 149}},
                    // Without a strip style the pages and the tabs both take the whole control.
                    AreaCase{"NoStrip", TabStyleEqualWidth, {0, 0, 300, 150}, {0, 0, 300, 150}}),
    [](const auto& info) { return info.param.name; });

// Each side of the page area {2, 2, 298, 127} moves in by the border plus one: by 2 for border 1,
// by 3 for border 2.
TEST(TabLayoutTest, PageRectIsInsideTheFrame)
{
    const Rect client{0, 0, 300, 150};
    EXPECT_EQ(tablayout::PageRect(client, TabStyleBottom, 1), (Rect{4, 4, 296, 125}));
    EXPECT_EQ(tablayout::PageRect(client, TabStyleBottom, 2), (Rect{5, 5, 295, 124}));
}

// The top strip is the default only when all four low bits are zero. Equal width with slide sets
// some of them, so the result is left without a strip bit.
TEST(TabLayoutTest, CreationStyleKeepsTheLowFourBits)
{
    EXPECT_EQ(tablayout::StyleFromCreation(0), TabStyleTop);
    EXPECT_EQ(tablayout::StyleFromCreation(0x50000000), TabStyleTop);
    EXPECT_EQ(tablayout::StyleFromCreation(TabStyleBottom), TabStyleBottom);
    EXPECT_EQ(tablayout::StyleFromCreation(0x50000000 | TabStyleEqualWidth | TabStyleSlide),
              TabStyleEqualWidth | TabStyleSlide);
}

// A text needs 9 pixels besides its own width, and an icon 18 more: 50 + 9 + 18 = 77.
TEST(TabLayoutTest, NaturalWidthMakesRoomForTheIcon)
{
    EXPECT_EQ(tablayout::NaturalTabWidth(50, true), 77);
    EXPECT_EQ(tablayout::NaturalTabWidth(50, false), 59);
}

TEST(TabLayoutTest, HitTestTakesLeftAndTopEdgesOnly)
{
    const std::vector<Rect> tabs{{0, 0, 50, 22}, {51, 0, 101, 22}};
    EXPECT_EQ(tablayout::TabAt(tabs, 0, 0), 0);
    // The last pixel inside the first tab: its right edge 50 and bottom edge 22 are already out.
    EXPECT_EQ(tablayout::TabAt(tabs, 49, 21), 0);
    EXPECT_EQ(tablayout::TabAt(tabs, 50, 5), -1); // the gap of the second pass
    EXPECT_EQ(tablayout::TabAt(tabs, 51, 0), 1);
    EXPECT_EQ(tablayout::TabAt(tabs, 101, 0), -1);
    EXPECT_EQ(tablayout::TabAt(tabs, 10, 22), -1);
    EXPECT_EQ(tablayout::TabAt({}, 0, 0), -1);
}

struct ContentCase
{
    const char* name;
    Rect outlined;
    bool hasIcon;
    // Can be false although the tab has an icon, when the tab is too narrow.
    bool showsIcon;
    Rect textRect;
};

class TabContentTest : public testing::TestWithParam<ContentCase>
{
};

TEST_P(TabContentTest, PlacesIconAndText)
{
    const ContentCase& c = GetParam();
    const tablayout::TabContent content = tablayout::ContentOf(c.outlined, c.hasIcon);
    EXPECT_EQ(content.showsIcon, c.showsIcon);
    EXPECT_EQ(content.textRect, c.textRect);
    // The icon's position has a meaning only when the icon is shown, so it is not compared
    // otherwise.
    if (c.showsIcon) {
        EXPECT_EQ(content.iconX, c.outlined.left + 5);
        EXPECT_EQ(content.iconY, c.outlined.top + 3);
    }
}

// The text starts 5 in from the left, or 5 + 18 = 23 after an icon, and ends 2 before the right
// edge. In JustWideEnough this puts its right edge, 22, left of its start, 23: the icon fits but
// no text does.
INSTANTIATE_TEST_SUITE_P(
    Cases, TabContentTest,
    testing::Values(ContentCase{"WideWithIcon", {0, 0, 40, 22}, true, true, {23, 5, 38, 22}},
                    // r − l = 17 after the insets: just room for the icon.
                    ContentCase{"JustWideEnough", {0, 0, 24, 22}, true, true, {23, 5, 22, 22}},
                    // r − l = 16: the icon is left out.
                    ContentCase{"NarrowDropsIcon", {0, 0, 23, 22}, true, false, {5, 5, 21, 22}},
                    ContentCase{"NoIcon", {0, 0, 40, 22}, false, false, {5, 5, 38, 22}}),
    [](const auto& info) { return info.param.name; });

// 6 pixels per GBK byte: a Chinese character is 12 pixels wide, as in the 12-pixel font.
int SixPerByte(std::string_view gbkText)
{
    return static_cast<int>(gbkText.size()) * 6;
}

struct CutCase
{
    const char* name;
    const char* textUtf8;
    int room;
    const char* expectedUtf8;
};

class ShortenedTextTest : public testing::TestWithParam<CutCase>
{
};

// The cutting counts GBK bytes, two to a Chinese character, so the UTF-8 literals are converted
// first and the result is converted back for comparison.
TEST_P(ShortenedTextTest, CutsTwoBytesAtATime)
{
    const CutCase& c = GetParam();
    const std::string drawn =
        tablayout::ShortenedText(gbk::FromUtf8(c.textUtf8), c.room, SixPerByte);
    EXPECT_EQ(gbk::ToUtf8(drawn), c.expectedUtf8);
}

// Two bytes go at a time until the rest fits, then two more make way for the dots. "COM12 log" is
// 54 wide; 42 is still over 40, 30 fits, and of those five bytes three are drawn. In
// NeverSplitsACharacter the rest of three bytes fits, but two fewer would leave half a character,
// so none is drawn. A text that fits from the start, even an empty one, gets no dots.
INSTANTIATE_TEST_SUITE_P(
    Cases, ShortenedTextTest,
    testing::Values(CutCase{"Fits", "设备信息", 48, "设备信息"},
                    // Fits after one cut: drawn without its last two characters.
                    CutCase{"OneCut", "设备信息", 47, "设备..."},
                    CutCase{"OneCutAtItsLimit", "设备信息", 36, "设备..."},
                    CutCase{"TwoCuts", "设备信息", 35, "设..."},
                    // Still too wide after ten cuts: drawn without its last eleven.
                    CutCase{"TenCuts", "一二三四五六七八九十甲乙丙丁", 10, "一二三..."},
                    // A cut past the start leaves nothing but the dots.
                    CutCase{"BelowZero", "设备", 0, "..."},
                    CutCase{"Ascii", "COM12 log", 40, "COM..."},
                    // A cut that would end inside 设 stops before it.
                    CutCase{"NeverSplitsACharacter", "设a备", 20, "..."},
                    CutCase{"KeepsLeadingAscii", "a设备", 20, "a..."}, CutCase{"Empty", "", 0, ""}),
    [](const auto& info) { return info.param.name; });

} // namespace
