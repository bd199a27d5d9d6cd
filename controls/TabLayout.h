#pragma once

#include "controls/SideRect.h"

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Style bits of the icon tab control (the low four bits of its creation style).
enum TabStyle : int
{
    TabStyleTop = 1,        // tab strip along the top edge
    TabStyleBottom = 2,     // tab strip along the bottom edge; wins over TabStyleTop
    TabStyleEqualWidth = 4, // every tab gets the same width
    TabStyleSlide = 8,      // a newly activated page slides in from the left
};

// The icon tab control's geometry as plain arithmetic, in the control's client
// coordinates, so it can be checked without a window.
namespace tablayout {

using Rect = SideRect;

// The style kept from a creation style: its low four bits, or TabStyleTop when they are 0.
[[nodiscard]] int StyleFromCreation(int style);

// The client area less the tab strip (the page frame is drawn on it).
[[nodiscard]] Rect PageArea(Rect client, int style);

// Where the page windows go: the page area inside the frame of borderStyle (1 or 2).
[[nodiscard]] Rect PageRect(Rect client, int style, int borderStyle);

// The strip the tabs are laid out in. Without a strip style it is the whole client area.
[[nodiscard]] Rect StripRect(Rect client, int style);

// A tab's width before any shrinking: its text and margins, and room for a 16×16 icon.
[[nodiscard]] int NaturalTabWidth(int textWidth, bool hasIcon);

// Tab rectangles in page order. The tabs get their natural widths (or the strip's width
// shared equally); when natural widths overflow the strip, every tab is limited to the
// strip's average width.
[[nodiscard]] std::vector<Rect> ArrangeTabs(Rect strip, std::span<const int> naturalWidths,
                                            bool equalWidth);

// The first tab containing the point, or -1.
[[nodiscard]] int TabAt(std::span<const Rect> tabs, int x, int y);

// Where a tab's icon and text go, given the tab's rectangle after its outline is drawn.
struct TabContent
{
    bool showsIcon = false; // false also when the tab is too narrow for the icon
    int iconX = 0;
    int iconY = 0;
    Rect textRect;
};
[[nodiscard]] TabContent ContentOf(Rect outlined, bool hasIcon);

// Measures a GBK text's width in pixels.
using MeasureGbk = std::function<int(std::string_view gbkText)>;

// The GBK text a tab draws in room pixels: the whole text when it fits, else the text
// shortened from its end by two bytes (one Chinese character) per cut, at most ten cuts,
// until it fits; after k cuts the text drawn is 2k + 2 bytes shorter than the whole text,
// followed by "...". A cut never splits a double-byte character.
[[nodiscard]] std::string ShortenedText(std::string_view gbkText, int room,
                                        const MeasureGbk& measure);

} // namespace tablayout
