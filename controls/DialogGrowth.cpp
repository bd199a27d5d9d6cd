/*
 * Keeps a list of stretches of the x axis and maps template coordinates through them.
 */
#include "controls/DialogGrowth.h"

void DialogGrowth::Fit(const QRect& rect, int neededWidth)
{
    const int right = rect.x() + rect.width();
    // Measured with the earlier stretches applied: a 40-pixel control already widened by 6 that
    // needs 50 lacks only 4.
    const int lacking = neededWidth - (X(right) - X(rect.x()));
    if (lacking > 0) {
        m_stretches.push_back({right, lacking});
    }
}

int DialogGrowth::X(int x) const
{
    int moved = x;
    for (const Stretch& s : m_stretches) {
        if (s.at <= x) {
            moved += s.extra;
        }
    }
    return moved;
}

QRect DialogGrowth::Map(const QRect& rect) const
{
    const int left = X(rect.x());
    return {left, rect.y(), X(rect.x() + rect.width()) - left, rect.height()};
}
