#pragma once

#include "controls/CoolBarGeometry.h"

#include <QWidget>

class QDockWidget;

// The title strip of a docked CCoolBar: a gripper of two raised lines and a 13×13 close
// button. The button is flat, raised while the cursor is over it and sunken while it is
// pressed; releasing the press over it reports CloseClicked. Presses elsewhere are left
// to the pane, which drags and floats it. Docked on the top or bottom edge (the pane's
// vertical title bar) the strip runs down the left side.
class CoolBarTitle : public QWidget
{
    Q_OBJECT

public:
    enum class ButtonLook
    {
        Flat,
        Raised,
        Pushed
    };

    explicit CoolBarTitle(QDockWidget* pane);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    [[nodiscard]] QRect CloseButtonRect() const;
    [[nodiscard]] ButtonLook CloseButtonLook() const { return m_look; }
    [[nodiscard]] bool AlongLeft() const;

signals:
    void CloseClicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    [[nodiscard]] coolbar::GripperGeometry Geometry() const;
    [[nodiscard]] bool OverButton(const QPointF& position) const;
    void SetLook(ButtonLook look);
    void DrawCloseCross(QPainter& painter, const SideRect& button) const;

    QDockWidget* m_pane;
    bool m_pressedOnButton = false;
    ButtonLook m_look = ButtonLook::Flat;
};
