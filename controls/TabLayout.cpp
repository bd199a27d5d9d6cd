/*
 * Computes where a tab control's strip, pages, tabs, icons and texts go, from the rectangles and
 * widths passed in and without keeping state. ArrangeTabs takes a strip and widths such as
 * StripRect and NaturalTabWidth give, and its rectangles suit TabAt for hit tests. ShortenedText
 * fits a text into its room by asking the measure callback for widths.
 */
#include "controls/TabLayout.h"

#include "core/GbkText.h"

#include <algorithm>
#include <cstddef>

namespace tablayout {
namespace {

constexpr int StripHeight = 23;
constexpr int IconSize = 16;
constexpr int MaxCuts = 10;

// The first `length` bytes of a GBK text, shorter by one byte where the last byte would
// split a character; empty for a length below zero.
std::string_view Prefix(std::string_view text, std::ptrdiff_t length)
{
    return length <= 0 ? std::string_view()
                       : gbk::FitPrefix(text, static_cast<std::size_t>(length));
}

} // namespace

int StyleFromCreation(int style)
{
    // Only 0 falls back to the top strip. A style of 4 stays 4, and PageArea and StripRect then
    // return the whole client area.
    const int bits = style & 0xF;
    return bits == 0 ? TabStyleTop : bits;
}

Rect PageArea(Rect client, int style)
{
    if (style & TabStyleBottom) {
        return {client.left + 2, client.top + 2, client.right - 2, client.bottom - StripHeight};
    }
    if (style & TabStyleTop) {
        return {client.left + 2, client.top + StripHeight, client.right - 2, client.bottom - 2};
    }
    return client;
}

Rect PageRect(Rect client, int style, int borderStyle)
{
    return PageArea(client, style).Inset(borderStyle + 1);
}

Rect StripRect(Rect client, int style)
{
    Rect strip = client;
    if (style & TabStyleBottom) {
        strip.left += 6;
        strip.right -= 6;
        strip.bottom -= 1;
        strip.top = strip.bottom - 22;
    } else if (style & TabStyleTop) {
        strip.left += 2;
        strip.right -= 6;
        strip.bottom = strip.top + StripHeight;
    }
    return strip;
}

int NaturalTabWidth(int textWidth, bool hasIcon)
{
    return textWidth + (hasIcon ? 27 : 9);
}

std::vector<Rect> ArrangeTabs(Rect strip, std::span<const int> naturalWidths, bool equalWidth)
{
    std::vector<Rect> tabs;
    if (naturalWidths.empty()) {
        return tabs;
    }
    const int count = static_cast<int>(naturalWidths.size());
    // Rounded down: a strip of 100 shared by 3 tabs gives 33 each and leaves a pixel over.
    const int average = strip.Width() / count;

    // First pass: natural (or equal) widths side by side, each rectangle one pixel short.
    int x = strip.left;
    int total = 0;
    for (const int natural : naturalWidths) {
        const int w = equalWidth ? average : natural;
        total += w;
        tabs.push_back({x, strip.top, x + w - 1, strip.bottom});
        x += w;
    }
    if (total <= strip.Width() || equalWidth) {
        return tabs;
    }

    // Second pass: the strip overflows, so no tab is wider than the average.
    x = strip.left;
    for (int i = 0; i < count; ++i) {
        const int w = std::min(average, naturalWidths[static_cast<std::size_t>(i)]);
        // Here the gap pixel is added to the width instead of taken from it. With a strip of 100
        // from x 0 and natural widths 60, 20 and 60, the average is 33 and the tabs span 0 to 33,
        // 34 to 54 and 55 to 88.
        tabs[static_cast<std::size_t>(i)] = {x, strip.top, x + w, strip.bottom};
        x += w + 1;
    }
    return tabs;
}

int TabAt(std::span<const Rect> tabs, int x, int y)
{
    for (std::size_t i = 0; i < tabs.size(); ++i) {
        // The gap pixel between two tabs lies in neither, so a click there gives -1.
        if (tabs[i].Contains(x, y)) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

TabContent ContentOf(Rect outlined, bool hasIcon)
{
    TabContent content;
    Rect q = outlined;
    q.right -= 2;
    q.left += 5;
    // The margins take 7 pixels, so a tab needs a width of at least 24 to show its icon.
    if (hasIcon && q.Width() > IconSize) {
        content.showsIcon = true;
        content.iconX = q.left;
        content.iconY = q.top + 3;
        q.left += IconSize + 2;
    }
    q.top += 5;
    content.textRect = q;
    return content;
}

std::string ShortenedText(std::string_view gbkText, int room, const MeasureGbk& measure)
{
    if (measure(gbkText) <= room) {
        return std::string(gbkText);
    }
    // Signed, because the cuts can take the length below zero, where Prefix answers with an empty
    // text.
    const auto length = static_cast<std::ptrdiff_t>(gbkText.size());
    int cuts = 0;
    do {
        ++cuts;
    } while (measure(Prefix(gbkText, length - 2 * cuts)) > room && cuts < MaxCuts);
    // Two more bytes go to make way for the dots: a 10-byte ASCII text that first fits at 8 bytes
    // becomes its first 6 bytes and "...". After ten cuts the loop ends even if the text is still
    // too wide.
    return std::string(Prefix(gbkText, length - 2 * cuts - 2)) + "...";
}

} // namespace tablayout
