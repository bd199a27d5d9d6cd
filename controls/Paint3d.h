#pragma once

#include "controls/SideRect.h"

#include <initializer_list>

class QColor;
class QPainter;
class QPoint;
class QRect;

// The few drawing primitives the controls' raised and sunken looks are made of, with the
// pixel rules of the classic button drawing: rectangles exclude their right and bottom
// sides, and a line drawn from point to point leaves out its final point.
namespace paint3d {

[[nodiscard]] QRect ToQRect(const SideRect& r);

void Fill(QPainter& painter, const SideRect& r, const QColor& color);

// A one-pixel edge: top and left in topLeft, right and bottom in bottomRight.
void Draw3dRect(QPainter& painter, const SideRect& r, const QColor& topLeft,
                const QColor& bottomRight);

// Joined lines through the points in the painter's pen colour, one pixel wide, each
// stopping one pixel short of its end point.
void Polyline(QPainter& painter, std::initializer_list<QPoint> points);

} // namespace paint3d
