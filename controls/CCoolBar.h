#pragma once

#include <QDockWidget>
#include <QSize>

class CoolBarTitle;

// The docking pane of the main window: a QDockWidget that docks on any side, floats and
// resizes as QDockWidget does, holds one child that fills it, and shows a gripper with a
// small close button while it is docked (CoolBarTitle). Floating, it has the plain frame
// of its own small window, whose close button only hides the pane.
//
// Use:
//     auto* pane = new CCoolBar(QStringLiteral("设备视图"), QSize(230, 260), mainWindow);
//     pane->SetChild(tree);
//     mainWindow->addDockWidget(Qt::LeftDockWidgetArea, pane);
//     connect(pane, &CCoolBar::ViewItemUnchecked, mainWindow,
//             [=](int id) { viewMenuItem(id)->setChecked(false); });
//
// The child's own signals reach the main frame directly: the frame owns the child and
// connects to it (the pane does not stand between them).
class CCoolBar : public QDockWidget
{
    Q_OBJECT

public:
    // defaultSize: the pane's width when docked left or right, its height when docked on
    // the top or bottom edge, and its size when it first floats.
    CCoolBar(const QString& title, const QSize& defaultSize, QWidget* frame);

    // Puts the child into the pane, where it fills the client area on every resize.
    void SetChild(QWidget* child);
    [[nodiscard]] QWidget* Child() const { return m_child; }

    // True while docked on any side: only then are the gripper and close button shown.
    [[nodiscard]] bool ShowsGripper() const;
    [[nodiscard]] QSize DefaultSize() const { return m_defaultSize; }
    [[nodiscard]] CoolBarTitle* TitleStrip() const { return m_title; }

    // The titles of the two panes the View menu shows and hides, in the interface's
    // language.
    [[nodiscard]] static QString DeviceViewTitle();
    [[nodiscard]] static QString SystemInfoTitle();
    // The View-menu command whose check mark tells whether the pane of that title is
    // shown: 32780 for "设备视图", 32777 for "系统信息", 0 for any other title.
    [[nodiscard]] static int ViewCommandOf(const QString& title);

signals:
    // The close button hid the pane; the View-menu item of commandId loses its check mark.
    // Not emitted for a title that has no View-menu item.
    void ViewItemUnchecked(int commandId);

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    class Client;

    void OnCloseButton();
    void UpdateTitleStrip();

    QSize m_defaultSize;
    QSize m_floatingSize;
    CoolBarTitle* m_title = nullptr;
    Client* m_client = nullptr;
    QWidget* m_child = nullptr;
    Qt::DockWidgetArea m_area = Qt::NoDockWidgetArea;
    bool m_wasFloating = false;
    bool m_updatePending = false;
};
