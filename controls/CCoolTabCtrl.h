#pragma once

#include "controls/TabLayout.h"

#include <QBasicTimer>
#include <QFont>
#include <QIcon>
#include <QString>
#include <QWidget>
#include <memory>
#include <vector>

// One page of the tab control. The control owns the record; the page widget belongs to
// whoever created it.
struct TabPage
{
    QWidget* window = nullptr;
    QString text;
    QIcon icon;              // null: the tab has no icon
    tablayout::Rect tabRect; // set by ArrangeTabs
};

// The icon tab control: shows one of several page widgets at a time above (or below) a
// strip of tabs it paints itself, each with a text and an optional 16×16 icon. A text that
// does not fit is shortened with "...". Clicking a tab shows its page; so do Left and Right
// (Home, End) while the control has the focus, and Ctrl+Tab / Ctrl+Shift+Tab (Ctrl+PgDown /
// Ctrl+PgUp) from the control or a page. Screen readers see a page-tab list
// (CoolTabAccessible.h).
//
// Use:
//     auto* tabs = new CCoolTabCtrl(TabStyleBottom, parent);
//     tabs->AppendPage(new QPlainTextEdit(tabs), "设备信息", res::IDI_DEVICES);
//     tabs->AppendPage(...);
//     tabs->Refresh(); // arranges the tabs and shows page 0
//
// Pages are ordinary child widgets: whoever owns a page connects to its signals directly
// (the tab control does not stand between a page and its owner).
class CCoolTabCtrl : public QWidget
{
    Q_OBJECT

public:
    // style: TabStyle bits in its low four bits; 0 there means TabStyleTop. Other bits
    // are ignored.
    explicit CCoolTabCtrl(int style, QWidget* parent = nullptr);

    // Appends a page and returns its record. iconId 0 means no icon; an icon that cannot be
    // loaded leaves the tab without one. The page becomes a child of the control, is
    // placed on the page area and hidden. Tabs are neither arranged nor repainted: call
    // Refresh when all pages are in.
    TabPage& AppendPage(QWidget* page, const QString& text, int iconId);

    // Arranges the tabs, shows the active page (page 0 before any was active) and repaints.
    void Refresh();

    // Shows the page of that index and hides the one shown before. The active page again,
    // or an index without a page, changes nothing.
    void ActivatePage(int index);

    // The page at that index, or nullptr.
    [[nodiscard]] TabPage* PageAt(int index);
    [[nodiscard]] int PageCount() const { return static_cast<int>(m_pages.size()); }
    // Index of the shown page; -1 before the first activation.
    [[nodiscard]] int ActivePage() const { return m_activePage; }
    [[nodiscard]] int TabStyle() const { return m_tabStyle; }

    // The client area less the tab strip.
    [[nodiscard]] QRect PageArea() const;

    // Lays the tabs out in the strip and moves the pages onto the page area (inside the
    // frame). Nothing happens while there are no pages.
    void ArrangeTabs();

    // Frame around the page area: 1 single (the default), 2 double.
    void SetBorderStyle(int borderStyle);
    [[nodiscard]] int BorderStyle() const { return m_borderStyle; }

    // True while a newly activated page slides in (TabStyleSlide).
    [[nodiscard]] bool Sliding() const { return m_slideTimer.isActive(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    [[nodiscard]] tablayout::Rect ClientRect() const;
    [[nodiscard]] tablayout::Rect PageRect() const;
    void DrawPageFrame(QPainter& painter) const;
    void DrawTab(QPainter& painter, const TabPage& page, bool active) const;
    void SlideTick();
    // The page step pages away from the active one, wrapping round.
    void Step(int step);

    bool m_eraseBackground = true;
    QFont m_tabFont;
    int m_activePage = -1;
    int m_tabStyle = TabStyleBottom;
    int m_borderStyle = 1;
    std::vector<std::unique_ptr<TabPage>> m_pages;

    QBasicTimer m_slideTimer;
    int m_slideStepsLeft = 10;
    int m_slideStep = 0;
};
