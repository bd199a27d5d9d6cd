/*
 * Shows a real two-page tab control in a window, drives it with clicks, resizes and direct calls,
 * and checks which page is visible and where pages and tabs lie. Before each test init() builds a
 * fresh control whose pages are appended but not yet refreshed, so a test calls Refresh() to get a
 * first active page. Tests that need another style call MakeTabs() again, which replaces the
 * control and both page pointers. With the slide style a page reaches its place only some ticks
 * later, so those tests wait for Sliding() to turn false before they compare final geometry.
 */
#include "controls/CCoolTabCtrl.h"
#include "resources/ResourceIds.h"
#include "resources/ui/Fonts.h"

#include <QPlainTextEdit>
#include <QTest>
#include <memory>

namespace {

// Counts the show and hide events of a page.
class VisibilityCounter : public QObject
{
public:
    // Shows and hides add up, so a hide undone by a show leaves 2 here and not 0.
    int changes = 0;

protected:
    // The base class returns false, so the watched page still receives the event.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show || event->type() == QEvent::Hide) {
            ++changes;
        }
        return QObject::eventFilter(watched, event);
    }
};

// PageAt() gives null for an index without a page, so pass only existing indexes. The rectangle is
// read at each call and follows the current layout.
QPoint TabCentre(CCoolTabCtrl& tabs, int index)
{
    const tablayout::Rect r = tabs.PageAt(index)->tabRect;
    return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

// The page keeps clear of the border plus one pixel on each side: with border 1 an area of (2, 2,
// 496, 195) becomes (4, 4, 492, 191).
QRect Inside(const QRect& pageArea, int borderStyle)
{
    return pageArea.adjusted(borderStyle + 1, borderStyle + 1, -(borderStyle + 1),
                             -(borderStyle + 1));
}

} // namespace

class CoolTabCtrlTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void refreshShowsTheFirstPage();
    void refreshKeepsTheActivePage();
    void clickingATabShowsItsPage();
    void clickOnTabEdges_data();
    void clickOnTabEdges();
    void activatingTheActivePageChangesNothing();
    void activatingAMissingPageOnlyHidesTheShownOne();
    void withoutPagesAClickDoesNothingAndTheFrameIsDrawn();
    void pagesFillTheFrameAfterAResize();
    void topStripLaysTabsAlongTheTop();
    void narrowControlShrinksTheTabs();
    void missingIconLeavesTheTabWithoutOne();
    void doubleBorderMovesThePagesIn();
    void slideBringsThePageInFromTheLeft();
    void pageActivatedDuringASlideIsShown();

private:
    void MakeTabs(int style);

    std::unique_ptr<CCoolTabCtrl> m_tabs;
    // The control is the parent of both pages and deletes them, so these pointers live no longer
    // than the control they were made for.
    QPlainTextEdit* m_devices = nullptr;
    QPlainTextEdit* m_ports = nullptr;
};

void CoolTabCtrlTest::initTestCase()
{
    res::InstallFontSubstitutes();
}

void CoolTabCtrlTest::init()
{
    MakeTabs(TabStyleBottom);
}

void CoolTabCtrlTest::cleanup()
{
    m_tabs.reset();
}

void CoolTabCtrlTest::MakeTabs(int style)
{
    // On a second call within a test the old control and its pages are destroyed by this
    // assignment; the page pointers are stale until they are set again below.
    m_tabs = std::make_unique<CCoolTabCtrl>(style);
    // The expected rectangles in the tests that do not resize are worked out from this size.
    m_tabs->resize(400, 150);
    m_devices = new QPlainTextEdit(m_tabs.get());
    m_ports = new QPlainTextEdit(m_tabs.get());
    m_tabs->AppendPage(m_devices, QStringLiteral("设备信息"), res::IDI_DEVICES);
    m_tabs->AppendPage(m_ports, QStringLiteral("虚拟串口信息"), res::IDI_PORTS);
    m_tabs->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_tabs.get()));
}

void CoolTabCtrlTest::refreshShowsTheFirstPage()
{
    // Appending pages neither activates nor shows one; that is left to Refresh().
    QCOMPARE(m_tabs->ActivePage(), -1);
    QVERIFY(m_devices->isHidden());
    QVERIFY(m_ports->isHidden());

    m_tabs->Refresh();
    QCOMPARE(m_tabs->ActivePage(), 0);
    QVERIFY(m_devices->isVisible());
    QVERIFY(m_ports->isHidden());
}

void CoolTabCtrlTest::refreshKeepsTheActivePage()
{
    m_tabs->Refresh();
    m_tabs->ActivatePage(1);
    // A second Refresh() must not fall back to page 0, which it picks only when no page is active
    // yet.
    m_tabs->Refresh();
    QCOMPARE(m_tabs->ActivePage(), 1);
    QVERIFY(m_ports->isVisible());
    QVERIFY(m_devices->isHidden());
}

void CoolTabCtrlTest::clickingATabShowsItsPage()
{
    m_tabs->Refresh();
    QTest::mouseClick(m_tabs.get(), Qt::LeftButton, {}, TabCentre(*m_tabs, 1));
    QCOMPARE(m_tabs->ActivePage(), 1);
    QVERIFY(m_ports->isVisible());
    QVERIFY(m_devices->isHidden());

    // Only the left button picks a tab.
    QTest::mouseClick(m_tabs.get(), Qt::RightButton, {}, TabCentre(*m_tabs, 0));
    QCOMPARE(m_tabs->ActivePage(), 1);

    QTest::mouseClick(m_tabs.get(), Qt::LeftButton, {}, TabCentre(*m_tabs, 0));
    QCOMPARE(m_tabs->ActivePage(), 0);
    QVERIFY(m_devices->isVisible());
    QVERIFY(m_ports->isHidden());
}

// Page 0 is active after Refresh(), so an expected 0 means that the click did not pick the second
// tab, whether it hit the first tab or nothing.
void CoolTabCtrlTest::clickOnTabEdges_data()
{
    QTest::addColumn<int>("dx");
    QTest::addColumn<int>("dy");
    QTest::addColumn<int>("expected");
    // Offsets from the second tab's corners: left and top edges are in, right and bottom out.
    QTest::newRow("top-left corner") << 0 << 0 << 1;
    QTest::newRow("just left of it") << -1 << 0 << 0;
    QTest::newRow("right edge") << 1000 << 5 << 0;
    QTest::newRow("bottom edge") << 5 << 1000 << 0;
}

void CoolTabCtrlTest::clickOnTabEdges()
{
    QFETCH(int, dx);
    QFETCH(int, dy);
    QFETCH(int, expected);
    m_tabs->Refresh();
    const tablayout::Rect r = m_tabs->PageAt(1)->tabRect;
    // 1000 is no offset but selects the far edge itself. With a tab from 80 to 150, dx = -1 clicks
    // at 79 and dx = 1000 at 150.
    const int x = dx == 1000 ? r.right : r.left + dx;
    const int y = dy == 1000 ? r.bottom : r.top + dy;
    QTest::mouseClick(m_tabs.get(), Qt::LeftButton, {}, QPoint(x, y));
    QCOMPARE(m_tabs->ActivePage(), expected);
}

void CoolTabCtrlTest::activatingTheActivePageChangesNothing()
{
    // The slide style is used because a needless second activation would then also show up as a
    // new slide.
    MakeTabs(TabStyleBottom | TabStyleSlide);
    m_tabs->Refresh();
    QTRY_VERIFY(!m_tabs->Sliding());
    QCOMPARE(m_devices->geometry(), Inside(m_tabs->PageArea(), 1));

    // The filters go in after the first page has settled, so its own show event is not counted.
    // The counter is destroyed before the pages, and Qt drops a destroyed filter by itself.
    VisibilityCounter counter;
    m_devices->installEventFilter(&counter);
    m_ports->installEventFilter(&counter);
    m_tabs->ActivatePage(0);
    QVERIFY(!m_tabs->Sliding());
    QCOMPARE(counter.changes, 0);
    QVERIFY(m_devices->isVisible());
}

void CoolTabCtrlTest::activatingAMissingPageOnlyHidesTheShownOne()
{
    m_tabs->Refresh();
    m_tabs->ActivatePage(5);
    // The index and the visible page part ways here: page 0 stays the active one although it has
    // been hidden.
    QCOMPARE(m_tabs->ActivePage(), 0);
    QVERIFY(m_devices->isHidden());
    QVERIFY(m_ports->isHidden());
    QVERIFY(m_tabs->PageAt(5) == nullptr);
    QVERIFY(m_tabs->PageAt(-1) == nullptr);
}

void CoolTabCtrlTest::withoutPagesAClickDoesNothingAndTheFrameIsDrawn()
{
    CCoolTabCtrl empty(TabStyleBottom);
    empty.resize(200, 100);
    empty.show();
    QVERIFY(QTest::qWaitForWindowExposed(&empty));
    empty.Refresh();
    // With a height of 100 the bottom strip begins at 77, so this click lands where a first tab
    // would be.
    QTest::mouseClick(&empty, Qt::LeftButton, {}, QPoint(20, 90));
    QCOMPARE(empty.ActivePage(), -1);

    const QImage image = empty.grab().toImage();
    const QRect frame = empty.PageArea();
    // QRect's bottomRight() is the last pixel inside the rectangle, so both samples lie on the
    // frame's own lines: light at the top left, dark at the bottom right.
    QCOMPARE(image.pixelColor(frame.topLeft()), QColor(Qt::white));
    QCOMPARE(image.pixelColor(frame.bottomRight()), QColor(Qt::black));
}

void CoolTabCtrlTest::pagesFillTheFrameAfterAResize()
{
    m_tabs->Refresh();
    m_tabs->resize(500, 220);
    QCOMPARE(m_devices->geometry(), Inside(m_tabs->PageArea(), 1));
    // The hidden page is moved as well, so it already fits when it is shown later.
    QCOMPARE(m_ports->geometry(), Inside(m_tabs->PageArea(), 1));
    // The width is 500 less 2 on each side; the height is 220 less 2 at the top and 23 for the
    // strip.
    QCOMPARE(m_tabs->PageArea(), QRect(2, 2, 496, 195));
    QCOMPARE(m_tabs->PageAt(0)->tabRect.bottom, 219);
}

void CoolTabCtrlTest::topStripLaysTabsAlongTheTop()
{
    MakeTabs(0); // no strip bits: tabs along the top
    QCOMPARE(m_tabs->TabStyle(), int(TabStyleTop));
    m_tabs->Refresh();
    QCOMPARE(m_tabs->PageAt(0)->tabRect.top, 0);
    QCOMPARE(m_tabs->PageAt(0)->tabRect.bottom, 23);
    // The strip takes the top 23 rows and 2 stay free at the bottom: 150 - 23 - 2 = 125.
    QCOMPARE(m_tabs->PageArea(), QRect(2, 23, 396, 125));
    QTest::mouseClick(m_tabs.get(), Qt::LeftButton, {}, TabCentre(*m_tabs, 1));
    QCOMPARE(m_tabs->ActivePage(), 1);
}

void CoolTabCtrlTest::narrowControlShrinksTheTabs()
{
    m_tabs->resize(100, 150);
    m_tabs->Refresh();
    // The strip leaves out 6 pixels at each side, so two tabs share 88 and neither may exceed 44.
    const int average = (100 - 12) / 2;
    for (int i = 0; i < 2; ++i) {
        QVERIFY(m_tabs->PageAt(i)->tabRect.Width() <= average);
    }
    QCOMPARE(m_tabs->PageAt(1)->tabRect.left, m_tabs->PageAt(0)->tabRect.right + 1);
    // Drawing the cut texts must not fail either.
    QVERIFY(!m_tabs->grab().isNull());
}

void CoolTabCtrlTest::missingIconLeavesTheTabWithoutOne()
{
    auto* page = new QPlainTextEdit(m_tabs.get());
    TabPage& record = m_tabs->AppendPage(page, QStringLiteral("x"), 9999);
    QVERIFY(record.icon.isNull());
    QVERIFY(!m_tabs->PageAt(0)->icon.isNull());
    // AppendPage() returns a reference to the stored record itself, not to a copy.
    QVERIFY(m_tabs->PageAt(2) == &record);
    QVERIFY(page->isHidden());
    // A page just appended gets the whole page area; the inset for the border comes with a later
    // layout.
    QCOMPARE(page->geometry(), m_tabs->PageArea());
    m_tabs->Refresh();
    QVERIFY(!m_tabs->grab().isNull());
}

void CoolTabCtrlTest::doubleBorderMovesThePagesIn()
{
    m_tabs->Refresh();
    m_tabs->SetBorderStyle(2);
    // The new border takes effect without another Refresh(): the inset grows from 2 to 3 pixels on
    // each side.
    QCOMPARE(m_devices->geometry(), Inside(m_tabs->PageArea(), 2));
}

void CoolTabCtrlTest::slideBringsThePageInFromTheLeft()
{
    MakeTabs(TabStyleBottom | TabStyleSlide);
    m_tabs->Refresh();
    QTRY_VERIFY(!m_tabs->Sliding());
    QVERIFY(m_devices->isVisible());

    m_tabs->ActivatePage(1);
    // ActivatePage() returns at once, with the old page hidden and the slide still to run in the
    // event loop.
    QVERIFY(m_tabs->Sliding());
    QVERIFY(m_devices->isHidden());
    QVERIFY(m_ports->isHidden()); // the first tick shows it
    QTRY_VERIFY(m_ports->isVisible());
    // Read between the first tick and the last, while the page is still left of its final place.
    QVERIFY(m_ports->x() < Inside(m_tabs->PageArea(), 1).x());
    QTRY_VERIFY(!m_tabs->Sliding());
    QCOMPARE(m_ports->geometry(), Inside(m_tabs->PageArea(), 1));
}

void CoolTabCtrlTest::pageActivatedDuringASlideIsShown()
{
    MakeTabs(TabStyleBottom | TabStyleSlide);
    m_tabs->Refresh();
    QTRY_VERIFY(!m_tabs->Sliding());
    m_tabs->ActivatePage(1);
    QTRY_VERIFY(m_ports->isVisible()); // past the first tick
    // Changes the target in mid-slide. The page already shown for the first slide has to be hidden
    // again, or both would stay visible.
    m_tabs->ActivatePage(0);
    QTRY_VERIFY(!m_tabs->Sliding());
    QVERIFY(m_devices->isVisible());
    QVERIFY(m_ports->isHidden());
    QCOMPARE(m_devices->geometry(), Inside(m_tabs->PageArea(), 1));
}

QTEST_MAIN(CoolTabCtrlTest)
#include "CoolTabCtrlTest.moc"
