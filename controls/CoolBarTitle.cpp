/*
 * Paints a pane's title strip and turns mouse events into button looks and a close signal.
 * Painting and hit testing both take their rectangles from Geometry, which works them out afresh
 * from the present size and dock side, so the button reacts exactly where it is drawn. A left
 * press on the button sets m_pressedOnButton, and until the left button comes up that flag decides
 * how moves, the release and leaving the strip are treated.
 */
#include "controls/CoolBarTitle.h"

#include "controls/Paint3d.h"

#include <QDockWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>

namespace {

// The pane's own margin around the strip.
constexpr int Margin = 2;
constexpr int Thickness = Margin + coolbar::GripperSize;

} // namespace

CoolBarTitle::CoolBarTitle(QDockWidget* pane) : QWidget(pane), m_pane(pane)
{
    // Without tracking, Qt sends moves only while a mouse button is held, and the raised look
    // under a hovering cursor would never appear.
    setMouseTracking(true);
}

bool CoolBarTitle::AlongLeft() const
{
    return m_pane->features().testFlag(QDockWidget::DockWidgetVerticalTitleBar);
}

QSize CoolBarTitle::sizeHint() const
{
    // Only the thickness counts: the pane stretches the strip along its edge.
    return AlongLeft() ? QSize(Thickness, Thickness + 16) : QSize(Thickness + 16, Thickness);
}

QSize CoolBarTitle::minimumSizeHint() const
{
    return sizeHint();
}

coolbar::GripperGeometry CoolBarTitle::Geometry() const
{
    // The margin is left off the side the strip's thickness ends on: at the hinted 14 pixels, 2 of
    // margin and 12 of gripper use it up exactly.
    const SideRect client = AlongLeft() ? SideRect{Margin, Margin, width(), height() - Margin}
                                        : SideRect{Margin, Margin, width() - Margin, height()};
    return coolbar::LayOut(client, AlongLeft());
}

QRect CoolBarTitle::CloseButtonRect() const
{
    return paint3d::ToQRect(Geometry().closeButton);
}

bool CoolBarTitle::OverButton(const QPointF& position) const
{
    return Geometry().closeButton.Contains(position.toPoint().x(), position.toPoint().y());
}

void CoolBarTitle::SetLook(ButtonLook look)
{
    // Moves arrive in quick succession, so a repaint is asked for only when the look really
    // changes.
    if (look != m_look) {
        m_look = look;
        update();
    }
}

void CoolBarTitle::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QPalette& colors = palette();
    painter.fillRect(rect(), colors.color(QPalette::Button));
    const coolbar::GripperGeometry g = Geometry();
    const QColor highlight = colors.color(QPalette::Light);
    const QColor shadow = colors.color(QPalette::Dark);
    paint3d::Draw3dRect(painter, g.firstLine, highlight, shadow);
    paint3d::Draw3dRect(painter, g.secondLine, highlight, shadow);
    if (m_look == ButtonLook::Pushed) {
        // Swapping the two colours puts the shadow on the upper left, which makes the same frame
        // look sunken.
        paint3d::Draw3dRect(painter, g.closeButton, shadow, highlight);
    } else if (m_look == ButtonLook::Raised) {
        paint3d::Draw3dRect(painter, g.closeButton, highlight, shadow);
    }
    DrawCloseCross(painter, g.closeButton);
}

void CoolBarTitle::DrawCloseCross(QPainter& painter, const SideRect& button) const
{
    // A cross of two-pixel strokes, 7 pixels wide, 3 pixels inside the button's corner.
    painter.setPen(palette().color(QPalette::ButtonText));
    const int x = button.left + 3;
    const int y = button.top + 3;
    paint3d::Polyline(painter, {{x, y}, {x + 7, y + 7}});
    paint3d::Polyline(painter, {{x + 1, y}, {x + 8, y + 7}});
    paint3d::Polyline(painter, {{x + 6, y}, {x - 1, y + 7}});
    paint3d::Polyline(painter, {{x + 7, y}, {x, y + 7}});
}

void CoolBarTitle::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && OverButton(event->position())) {
        m_pressedOnButton = true;
        SetLook(ButtonLook::Pushed);
        event->accept();
        return;
    }
    // Everywhere else the pane's own handling drags or floats it.
    event->ignore();
}

void CoolBarTitle::mouseMoveEvent(QMouseEvent* event)
{
    const bool over = OverButton(event->position());
    if (m_pressedOnButton) {
        // Sliding off a pressed button flattens it but keeps the press: coming back sinks it
        // again, and a release outside closes nothing.
        SetLook(over ? ButtonLook::Pushed : ButtonLook::Flat);
        event->accept();
        return;
    }
    // A cursor that arrives with a button held, as during a drag of the pane, does not raise the
    // close button.
    SetLook(over && event->buttons() == Qt::NoButton ? ButtonLook::Raised : ButtonLook::Flat);
    event->ignore();
}

void CoolBarTitle::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_pressedOnButton || event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    // The press is ended and the look settled before the signal goes out, so a slot finds the
    // strip in its released state.
    m_pressedOnButton = false;
    event->accept();
    const bool over = OverButton(event->position());
    SetLook(over ? ButtonLook::Raised : ButtonLook::Flat);
    if (over) {
        emit CloseClicked();
    }
}

void CoolBarTitle::mouseDoubleClickEvent(QMouseEvent* event)
{
    // A double-click on the button is two clicks of the button, not a float toggle.
    if (OverButton(event->position())) {
        // Qt delivers the second press of a double-click as this event alone, so without the call
        // the release after it would find no press and be ignored.
        mousePressEvent(event);
        return;
    }
    event->ignore();
}

void CoolBarTitle::leaveEvent(QEvent*)
{
    // During a press the look is left to the move and release handlers.
    if (!m_pressedOnButton) {
        SetLook(ButtonLook::Flat);
    }
}
