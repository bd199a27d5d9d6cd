/*
 * Builds one-pixel edges and lines out of filled rectangles. Draw3dRect goes through Fill, which
 * skips empty rectangles, while Polyline fills single pixels itself.
 */
#include "controls/Paint3d.h"

#include <QColor>
#include <QPainter>
#include <QPoint>
#include <QRect>
#include <algorithm>
#include <cstdlib>

namespace paint3d {
namespace {

int Sign(int v)
{
    return (v > 0) - (v < 0);
}

} // namespace

QRect ToQRect(const SideRect& r)
{
    return QRect(r.left, r.top, r.Width(), r.Height());
}

void Fill(QPainter& painter, const SideRect& r, const QColor& color)
{
    if (r.Width() > 0 && r.Height() > 0) {
        painter.fillRect(ToQRect(r), color);
    }
}

void Draw3dRect(QPainter& painter, const SideRect& r, const QColor& topLeft,
                const QColor& bottomRight)
{
    const int w = r.Width();
    const int h = r.Height();
    // The topLeft strips stop one pixel short, leaving the top right and bottom left corners to
    // bottomRight: at width 10 from x 0 the top covers x 0 to 8.
    Fill(painter, {r.left, r.top, r.left + w - 1, r.top + 1}, topLeft);
    Fill(painter, {r.left, r.top, r.left + 1, r.top + h - 1}, topLeft);
    Fill(painter, {r.right - 1, r.top, r.right, r.bottom}, bottomRight);
    Fill(painter, {r.left, r.bottom - 1, r.right, r.bottom}, bottomRight);
}

void Polyline(QPainter& painter, std::initializer_list<QPoint> points)
{
    // Pixel by pixel, so the end-point rule holds whatever the paint engine does with
    // line ends.
    const QColor color = painter.pen().color();
    const QPoint* from = nullptr;
    for (const QPoint& to : points) {
        if (from) {
            const QPoint d = to - *from;
            const int steps = std::max(std::abs(d.x()), std::abs(d.y()));
            for (int i = 0; i < steps; ++i) {
                // Adding half a step with the sign of d rounds to the nearest pixel alike in both
                // directions. From 0,0 to 4,2 the y values are 0, 1, 1, 2. Equal points give no
                // steps, so nothing is divided by 0.
                const int x = from->x() + (d.x() * i * 2 + Sign(d.x()) * steps) / (2 * steps);
                const int y = from->y() + (d.y() * i * 2 + Sign(d.y()) * steps) / (2 * steps);
                painter.fillRect(x, y, 1, 1, color);
            }
        }
        from = &to;
    }
}

} // namespace paint3d
