#include "controls/CCoolTabCtrl.h"

#include "controls/CoolTabAccessible.h"
#include "controls/Paint3d.h"
#include "core/GbkText.h"
#include "resources/ui/Fonts.h"
#include "resources/ui/Icons.h"

#include <QAccessible>
#include <QApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QTimerEvent>

namespace {

constexpr int TabFontPixelHeight = 12;
constexpr int IconSize = 16;
// A slide takes eleven ticks, the first position, nine steps and the final placement, so about 165
// ms in all.
constexpr int SlideIntervalMs = 15;
constexpr int SlideSteps = 10;

// The three pens of every tab control, taken once with the colours of that moment: they
// do not follow later palette changes.
struct TabPens
{
    QColor white;
    QColor black;
    QColor shadow;
};

const TabPens& Pens()
{
    static const TabPens pens{QColor(255, 255, 255), QColor(0, 0, 0),
                              QApplication::palette().color(QPalette::Dark)};
    return pens;
}

QRect ToQRect(const tablayout::Rect& r)
{
    return paint3d::ToQRect(r);
}

} // namespace

CCoolTabCtrl::CCoolTabCtrl(int style, QWidget* parent)
    : QWidget(parent), m_tabFont(res::PixelFont("宋体", TabFontPixelHeight)),
      m_tabStyle(tablayout::StyleFromCreation(style))
{
    m_tabFont.setWeight(QFont::Normal);
    // The control paints its whole surface; during a slide it leaves the old pixels alone.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // The tabs are reached by Tab as well as by the mouse.
    setFocusPolicy(Qt::StrongFocus);
    InstallCoolTabAccessible();
}

// The returned reference stays valid when more pages are added, because the vector holds pointers
// to the records. A null page gives a tab without a window, and iconId 0 a tab without an icon.
// The tab has no place in the strip until ArrangeTabs runs.
TabPage& CCoolTabCtrl::AppendPage(QWidget* page, const QString& text, int iconId)
{
    auto record = std::make_unique<TabPage>();
    record->window = page;
    record->text = text;
    if (iconId != 0) {
        record->icon = res::LoadIcon(iconId);
    }
    if (page) {
        if (page->parentWidget() != this) {
            page->setParent(this);
        }
        page->setGeometry(PageArea());
        // Hidden until activated, so that pages added later do not cover the active one.
        page->hide();
    }
    m_pages.push_back(std::move(record));
    return *m_pages.back();
}

void CCoolTabCtrl::Refresh()
{
    ArrangeTabs();
    // On later calls the active page is passed again and ActivatePage returns at once, so Refresh
    // can be repeated without starting another slide. The tabs are arranged first, so the page
    // already has its geometry when it is shown.
    ActivatePage(m_activePage < 0 ? 0 : m_activePage);
    update();
}

void CCoolTabCtrl::ActivatePage(int index)
{
    if (index == m_activePage) {
        return;
    }
    if (TabPage* shown = PageAt(m_activePage); shown && shown->window) {
        shown->window->hide();
    }
    TabPage* page = PageAt(index);
    if (!page) {
        return;
    }
    m_activePage = index;
    update();
    // The tab is child index of the page-tab list (CoolTabAccessible).
    QAccessibleEvent selected(this, QAccessible::Selection);
    selected.setChild(index);
    QAccessible::updateAccessibility(&selected);
    if (hasFocus()) {
        QAccessibleEvent focused(this, QAccessible::Focus);
        focused.setChild(index);
        QAccessible::updateAccessibility(&focused);
    }
    if (m_tabStyle & TabStyleSlide) {
        // Every activation starts its slide from the first step, so a page activated
        // while another slides in is still shown.
        m_slideStepsLeft = SlideSteps;
        m_slideTimer.start(SlideIntervalMs, this);
    } else if (page->window) {
        page->window->show();
    }
}

TabPage* CCoolTabCtrl::PageAt(int index)
{
    if (index < 0 || index >= PageCount()) {
        return nullptr;
    }
    return m_pages[static_cast<std::size_t>(index)].get();
}

QRect CCoolTabCtrl::PageArea() const
{
    return ToQRect(tablayout::PageArea(ClientRect(), m_tabStyle));
}

void CCoolTabCtrl::ArrangeTabs()
{
    if (m_pages.empty()) {
        return;
    }
    const QFontMetrics metrics(m_tabFont);
    // One width per page in page order, since the rectangles that come back are matched to the
    // pages by index.
    std::vector<int> naturalWidths;
    naturalWidths.reserve(m_pages.size());
    for (const auto& page : m_pages) {
        naturalWidths.push_back(tablayout::NaturalTabWidth(metrics.horizontalAdvance(page->text),
                                                           !page->icon.isNull()));
    }
    const std::vector<tablayout::Rect> tabs =
        tablayout::ArrangeTabs(tablayout::StripRect(ClientRect(), m_tabStyle), naturalWidths,
                               (m_tabStyle & TabStyleEqualWidth) != 0);
    // Hidden pages get the same rectangle as the active one, so without the slide style, switching
    // pages is only a hide and a show.
    const QRect pageRect = ToQRect(PageRect());
    for (std::size_t i = 0; i < m_pages.size(); ++i) {
        m_pages[i]->tabRect = tabs[i];
        if (m_pages[i]->window) {
            m_pages[i]->window->setGeometry(pageRect);
        }
    }
}

void CCoolTabCtrl::SetBorderStyle(int borderStyle)
{
    m_borderStyle = borderStyle;
    // The border style changes PageRect, so the pages need new geometry as well as a repaint.
    ArrangeTabs();
    update();
}

tablayout::Rect CCoolTabCtrl::ClientRect() const
{
    return {0, 0, width(), height()};
}

// Where the page widgets go: unlike PageArea, which the frame is drawn around, this also takes the
// border style into account.
tablayout::Rect CCoolTabCtrl::PageRect() const
{
    return tablayout::PageRect(ClientRect(), m_tabStyle, m_borderStyle);
}

void CCoolTabCtrl::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // False while a page slides in, so that repaints do not wipe the surface; Qt does not clear it
    // either, because the control is marked as opaque.
    if (m_eraseBackground) {
        painter.fillRect(rect(), palette().color(QPalette::Button));
    }
    painter.setFont(m_tabFont);
    // The frame comes before the tabs, so that the active tab can paint over the frame's edge and
    // appear joined to its page.
    DrawPageFrame(painter);
    for (int i = 0; i < PageCount(); ++i) {
        DrawTab(painter, *m_pages[static_cast<std::size_t>(i)], i == m_activePage);
    }
}

void CCoolTabCtrl::DrawPageFrame(QPainter& painter) const
{
    const tablayout::Rect area = tablayout::PageArea(ClientRect(), m_tabStyle);
    paint3d::Draw3dRect(painter, area, Pens().white, Pens().black);
    if (m_borderStyle == 2) {
        paint3d::Draw3dRect(painter, area.Inset(1), palette().color(QPalette::Button),
                            palette().color(QPalette::Dark));
    }
}

void CCoolTabCtrl::DrawTab(QPainter& painter, const TabPage& page, bool active) const
{
    const QColor face = palette().color(QPalette::Button);
    tablayout::Rect q = page.tabRect;
    auto line = [&painter](const QColor& color, std::initializer_list<QPoint> points) {
        painter.setPen(color);
        paint3d::Polyline(painter, points);
    };

    if (m_tabStyle & TabStyleBottom) {
        if (active) {
            q.top -= 2;
            paint3d::Fill(painter, q, face);
            q.top += 1;
        } else {
            q.bottom -= 1;
        }
        paint3d::Fill(painter, page.tabRect, face);
        const int l = q.left, t = q.top, r = q.right, b = q.bottom;
        line(Pens().white, {{l, t}, {l, b - 1}});
        line(Pens().shadow, {{l + 1, b - 2}, {l + 1, b - 1}, {r - 1, b - 1}});
        line(Pens().shadow, {{r - 2, b - 2}, {r - 1, b - 2}, {r - 1, t - 1}});
        line(Pens().black, {{l + 2, b}, {r - 2, b}, {r, b - 2}});
        line(Pens().black, {{r, t}, {r, b - 1}});
        q.top -= 1;
    } else if (m_tabStyle & TabStyleTop) {
        if (active) {
            paint3d::Fill(painter, {q.left, q.top, q.right, q.bottom + 1}, face);
        } else {
            q.top += 2;
            paint3d::Fill(painter, q, face);
        }
        const int l = q.left, t = q.top, r = q.right, b = q.bottom;
        line(Pens().white, {{l, b}, {l, t + 2}, {l + 2, t}, {r, t}});
        line(Pens().shadow, {{r - 1, t}, {r - 1, b}});
        line(Pens().black, {{r, t + 1}, {r, b}});
    }

    const tablayout::TabContent content = tablayout::ContentOf(q, !page.icon.isNull());
    if (active && hasFocus()) {
        // Where the keyboard is, as every focusable control shows it.
        painter.save();
        painter.setPen(QPen(palette().color(QPalette::ButtonText), 1, Qt::DotLine));
        painter.drawRect(ToQRect(q).adjusted(2, 1, -3, -2));
        painter.restore();
    }
    if (content.showsIcon) {
        page.icon.paint(&painter, QRect(content.iconX, content.iconY, IconSize, IconSize));
    }
    if (page.text.isEmpty()) {
        return;
    }
    const QFontMetrics metrics(m_tabFont);
    const std::string gbkText = gbk::FromUtf8(page.text.toStdString());
    const std::string drawn = tablayout::ShortenedText(
        gbkText, content.textRect.Width(), [&metrics](std::string_view gbkPrefix) {
            return metrics.horizontalAdvance(QString::fromStdString(gbk::ToUtf8(gbkPrefix)));
        });
    painter.setPen(palette().color(QPalette::ButtonText));
    painter.drawText(ToQRect(content.textRect), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                     QString::fromStdString(gbk::ToUtf8(drawn)));
}

void CCoolTabCtrl::mousePressEvent(QMouseEvent* event)
{
    // Like any child window, the control keeps its clicks: none reaches the pane around it.
    event->accept();
    if (event->button() != Qt::LeftButton) {
        return;
    }
    // Listed in page order, so the index TabAt returns is also the page index; a negative one
    // means the click missed the tabs.
    std::vector<tablayout::Rect> tabs;
    tabs.reserve(m_pages.size());
    for (const auto& page : m_pages) {
        tabs.push_back(page->tabRect);
    }
    const QPoint at = event->position().toPoint();
    const int index = tablayout::TabAt(tabs, at.x(), at.y());
    if (index >= 0) {
        ActivatePage(index);
        update();
    }
}

void CCoolTabCtrl::keyPressEvent(QKeyEvent* event)
{
    // Ctrl+Tab comes here also from a page that does not take it (the read-only logs).
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right:
        if (hasFocus() && !ctrl) {
            Step(event->key() == Qt::Key_Right ? 1 : -1);
            return;
        }
        break;
    case Qt::Key_Home:
    case Qt::Key_End:
        if (hasFocus() && !ctrl) {
            ActivatePage(event->key() == Qt::Key_Home ? 0 : PageCount() - 1);
            return;
        }
        break;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_PageDown:
    case Qt::Key_PageUp:
        if (ctrl) {
            const bool back = event->key() == Qt::Key_Backtab || event->key() == Qt::Key_PageUp ||
                              (event->modifiers() & Qt::ShiftModifier);
            Step(back ? -1 : 1);
            return;
        }
        break;
    default:
        break;
    }
    QWidget::keyPressEvent(event);
}

void CCoolTabCtrl::Step(int step)
{
    if (PageCount() > 0) {
        ActivatePage((std::max(m_activePage, 0) + step + PageCount()) % PageCount());
    }
}

void CCoolTabCtrl::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    update();
    if (m_activePage >= 0) {
        QAccessibleEvent focused(this, QAccessible::Focus);
        focused.setChild(m_activePage);
        QAccessible::updateAccessibility(&focused);
    }
}

void CCoolTabCtrl::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    update();
}

void CCoolTabCtrl::resizeEvent(QResizeEvent*)
{
    // A slide may have turned this off, but the newly exposed area has to be filled.
    m_eraseBackground = true;
    ArrangeTabs();
    update();
}

void CCoolTabCtrl::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != m_slideTimer.timerId()) {
        QWidget::timerEvent(event);
        return;
    }
    SlideTick();
}

void CCoolTabCtrl::SlideTick()
{
    TabPage* page = PageAt(m_activePage);
    if (!page || !page->window) {
        return;
    }
    const tablayout::Rect r = PageRect();
    const int w = r.Width();
    QWidget* window = page->window;
    // With w = 200 the first tick puts the page at x = -189, leaving a 10-pixel sliver in view,
    // and sets a step of 20. The next ticks give -179, -159 and so on to -19.
    if (m_slideStepsLeft == SlideSteps) {
        window->show();
        window->setGeometry(11 - w, r.top, w - 1, r.Height());
        m_slideStep = w / SlideSteps;
        m_slideStepsLeft = SlideSteps - 1;
        m_eraseBackground = false;
    } else if (m_slideStepsLeft > 0) {
        window->setGeometry(1 - m_slideStep * m_slideStepsLeft, r.top, w - 1, r.Height());
        --m_slideStepsLeft;
    } else {
        m_slideStepsLeft = SlideSteps;
        m_slideTimer.stop();
        // The steps use integer division and a width one pixel short, so the exact rectangle is
        // set at the end instead of relying on their sum.
        window->setGeometry(ToQRect(r));
        m_eraseBackground = true;
    }
}
