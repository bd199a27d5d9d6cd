#pragma once

#include <QRect>
#include <vector>

// How a dialog widens where a text is longer than its control: the x axis is stretched at
// the right edge of each such control by what its text lacks. Whatever lies right of a
// stretch moves right by it, whatever spans it (a group box, the dialog) widens, so every
// control keeps its order and its neighbours and none comes to overlap another. A
// right-aligned label stays right-aligned to the column of fields beside it.
class DialogGrowth
{
public:
    // Stretches the axis so that a control at rect (in pixels) is at least neededWidth
    // wide. Controls are to be given in the order of their right edges, leftmost first, so
    // that a stretch made for one already counts for those after it.
    void Fit(const QRect& rect, int neededWidth);

    // Where the x coordinate of the template lands.
    [[nodiscard]] int X(int x) const;
    // The rect of the template, stretched.
    [[nodiscard]] QRect Map(const QRect& rect) const;

private:
    struct Stretch
    {
        int at;    // the x where the axis is stretched
        int extra; // by how many pixels
    };
    std::vector<Stretch> m_stretches;
};
