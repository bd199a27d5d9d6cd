#pragma once

// A rectangle given by its four sides, as the controls' drawing arithmetic uses them.
// Right and bottom lie outside: a point is inside when left <= x < right and
// top <= y < bottom.
struct SideRect
{
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    [[nodiscard]] int Width() const { return right - left; }
    [[nodiscard]] int Height() const { return bottom - top; }
    [[nodiscard]] bool Contains(int x, int y) const
    {
        return x >= left && x < right && y >= top && y < bottom;
    }
    [[nodiscard]] SideRect Inset(int d) const { return {left + d, top + d, right - d, bottom - d}; }
    [[nodiscard]] SideRect Offset(int dx, int dy) const
    {
        return {left + dx, top + dy, right + dx, bottom + dy};
    }
    bool operator==(const SideRect&) const = default;
};
