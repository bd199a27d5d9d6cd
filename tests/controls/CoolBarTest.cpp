/*
 * Drives two CCoolBar panes in a real, shown QMainWindow, one docked on the left and one at the
 * bottom, and checks their gripper strip, close button and child widget. Each test gets a new
 * frame from init and loses it in cleanup, so moves, titles and floating do not carry over. Mouse
 * events go to the strip that TitleStrip returns, in the strip's own coordinates, and the results
 * are read from the pane, the strip or a signal spy. Layout, cursor and paint effects that arrive
 * through the event loop are awaited with the QTRY macros.
 */
#include "controls/CCoolBar.h"
#include "controls/CoolBarTitle.h"
#include "resources/ResourceIds.h"

#include <QMainWindow>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>
#include <memory>

using Look = CoolBarTitle::ButtonLook;
// The macro specialises a Qt template, so it has to stand at global scope, outside the unnamed
// namespace below.
Q_DECLARE_METATYPE(Look)

namespace {

// Counts the paint events a widget gets.
class PaintCounter : public QObject
{
public:
    int paints = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            ++paints;
        }
        // The base class returns false, so the event still reaches the watched widget and the
        // strip is painted as usual.
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

// Qt Test runs the private slots as tests, with init and cleanup around each test and each data
// row. A slot ending in _data only supplies the rows for the test of the same name.
class CoolBarTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void dockedPanesHaveTheirDefaultThickness();
    void leftPaneHasItsStripAlongTheTop();
    void bottomPaneHasItsStripDownTheLeft();
    void childFillsTheClientArea();
    void closeButtonHidesThePaneAndUnchecksItsItem_data();
    void closeButtonHidesThePaneAndUnchecksItsItem();
    void pressReleasedElsewhereDoesNothing();
    void buttonLooksFollowTheCursor();
    void floatingPaneHasNoGripperAndItsDefaultSize();
    void pressOutsideTheButtonIsLeftToThePane();
    void titleChangeRepaintsTheStrip();

private:
    CCoolBar* PaneWithTitle(const QString& title);
    // The result is in strip coordinates, so events at this point must be sent to the strip, not
    // to the pane.
    static QPoint ButtonCentre(CCoolBar* pane)
    {
        return pane->TitleStrip()->CloseButtonRect().center();
    }

    // Owns the panes and, through them, their children. The plain pointers below are valid only
    // from init to cleanup.
    std::unique_ptr<QMainWindow> m_frame;
    CCoolBar* m_deviceView = nullptr;
    CCoolBar* m_systemInfo = nullptr;
    QTreeWidget* m_tree = nullptr;
};

void CoolBarTest::init()
{
    m_frame = std::make_unique<QMainWindow>();
    m_frame->setCentralWidget(new QWidget);
    m_deviceView = new CCoolBar(QStringLiteral("设备视图"), QSize(230, 260), m_frame.get());
    m_tree = new QTreeWidget;
    m_deviceView->SetChild(m_tree);
    m_frame->addDockWidget(Qt::LeftDockWidgetArea, m_deviceView);
    m_systemInfo = new CCoolBar(QStringLiteral("系统信息"), QSize(200, 150), m_frame.get());
    m_systemInfo->SetChild(new QWidget);
    m_frame->addDockWidget(Qt::BottomDockWidgetArea, m_systemInfo);
    m_frame->resize(900, 700);
    m_frame->show();
    // The sizes the tests compare are settled only once the window is shown. If this fails, Qt
    // Test skips the test function.
    QVERIFY(QTest::qWaitForWindowExposed(m_frame.get()));
}

void CoolBarTest::cleanup()
{
    m_frame.reset();
}

CCoolBar* CoolBarTest::PaneWithTitle(const QString& title)
{
    // The system information pane is returned only for its own title; any other title is put on
    // the device view. The "other title" row thus clicks the device view under a title that
    // belongs to no command.
    if (title == m_systemInfo->windowTitle()) {
        return m_systemInfo;
    }
    m_deviceView->setWindowTitle(title);
    return m_deviceView;
}

void CoolBarTest::dockedPanesHaveTheirDefaultThickness()
{
    // Docking uses one side of the default size, the one across the edge: width 230 of 230 x 260
    // on the left, height 150 of 200 x 150 at the bottom. The frame decides the other side.
    QCOMPARE(m_deviceView->width(), 230);
    QCOMPARE(m_systemInfo->height(), 150);
    QCOMPARE(m_systemInfo->DefaultSize(), QSize(200, 150));
}

void CoolBarTest::leftPaneHasItsStripAlongTheTop()
{
    CoolBarTitle* strip = m_deviceView->TitleStrip();
    QVERIFY(m_deviceView->ShowsGripper());
    QCOMPARE(m_deviceView->titleBarWidget(), strip);
    QVERIFY(!strip->AlongLeft());
    // The strip is 14 pixels thick. The 13-pixel button starts at 230 - 14 = 216 and covers
    // columns 216 to 228, which leaves one column free at the right.
    QCOMPARE(strip->geometry(), QRect(0, 0, 230, 14));
    // The button sits at the right end of the strip.
    QCOMPARE(strip->CloseButtonRect(), QRect(230 - 14, 0, 13, 13));
}

void CoolBarTest::bottomPaneHasItsStripDownTheLeft()
{
    CoolBarTitle* strip = m_systemInfo->TitleStrip();
    QVERIFY(m_systemInfo->ShowsGripper());
    // This feature makes Qt put the title bar widget at the left of the dock instead of above it.
    QVERIFY(m_systemInfo->features().testFlag(QDockWidget::DockWidgetVerticalTitleBar));
    QVERIFY(strip->AlongLeft());
    QCOMPARE(strip->geometry(), QRect(0, 0, 14, 150));
    QCOMPARE(strip->CloseButtonRect(), QRect(0, 2, 13, 13));

    // Moved to the left edge, the strip turns to run along the top.
    m_frame->addDockWidget(Qt::LeftDockWidgetArea, m_systemInfo);
    // The new docking area takes effect through the event loop, so the turn is awaited.
    QTRY_VERIFY(!strip->AlongLeft());
    QTRY_COMPARE(strip->height(), 14);
}

void CoolBarTest::childFillsTheClientArea()
{
    // Mapped into the pane, because the tree's own position is relative to its direct parent. The
    // child must fill all but the 14 rows of the strip.
    const QRect inPane(m_tree->mapTo(m_deviceView, QPoint(0, 0)), m_tree->size());
    QCOMPARE(inPane, QRect(0, 14, m_deviceView->width(), m_deviceView->height() - 14));
    QCOMPARE(m_deviceView->Child(), m_tree);

    m_frame->resizeDocks({m_deviceView}, {300}, Qt::Horizontal);
    QTRY_COMPARE(m_tree->width(), m_deviceView->width());
}

void CoolBarTest::closeButtonHidesThePaneAndUnchecksItsItem_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<int>("commandId");
    QTest::newRow("device view") << QStringLiteral("设备视图") << res::ID_TOGGLE_DEVICE_VIEW;
    QTest::newRow("system info") << QStringLiteral("系统信息") << res::ID_TOGGLE_INFO_PANE;
    // 0 is no command here: it tells the test to expect no signal for this title.
    QTest::newRow("other title") << QStringLiteral("其他") << 0;
}

void CoolBarTest::closeButtonHidesThePaneAndUnchecksItsItem()
{
    QFETCH(QString, title);
    QFETCH(int, commandId);
    CCoolBar* pane = PaneWithTitle(title);
    QSignalSpy unchecked(pane, &CCoolBar::ViewItemUnchecked);
    QWidget* strip = pane->TitleStrip();

    QTest::mousePress(strip, Qt::LeftButton, {}, ButtonCentre(pane));
    // A press alone must not close the pane; only the release over the button does.
    QVERIFY(pane->isVisible());
    QTest::mouseRelease(strip, Qt::LeftButton, {}, ButtonCentre(pane));

    QVERIFY(pane->isHidden());
    if (commandId == 0) {
        QCOMPARE(unchecked.count(), 0);
    } else {
        QCOMPARE(unchecked.count(), 1);
        // First emission, first argument: the id of the menu item to uncheck.
        QCOMPARE(unchecked.at(0).at(0).toInt(), commandId);
    }
    // The View-menu command shows it again with its strip.
    pane->show();
    QVERIFY(pane->isVisible());
    QCOMPARE(pane->titleBarWidget(), strip);
}

void CoolBarTest::pressReleasedElsewhereDoesNothing()
{
    QSignalSpy unchecked(m_deviceView, &CCoolBar::ViewItemUnchecked);
    CoolBarTitle* strip = m_deviceView->TitleStrip();
    // Inside the strip but far left of the button, which starts at x = 216.
    const QPoint away(20, 7);
    QTest::mousePress(strip, Qt::LeftButton, {}, ButtonCentre(m_deviceView));
    QTest::mouseMove(strip, away);
    QTest::mouseRelease(strip, Qt::LeftButton, {}, away);
    QVERIFY(m_deviceView->isVisible());
    QCOMPARE(unchecked.count(), 0);
    QCOMPARE(strip->CloseButtonLook(), Look::Flat);
}

void CoolBarTest::buttonLooksFollowTheCursor()
{
    CoolBarTitle* strip = m_deviceView->TitleStrip();
    const QPoint over = ButtonCentre(m_deviceView);
    const QPoint away(20, 7);
    QCOMPARE(strip->CloseButtonLook(), Look::Flat);

    QTest::mouseMove(strip, over);
    QTRY_COMPARE(strip->CloseButtonLook(), Look::Raised);
    QTest::mousePress(strip, Qt::LeftButton, {}, over);
    QCOMPARE(strip->CloseButtonLook(), Look::Pushed);
    // With the mouse button still held, leaving the close button makes it flat and coming back
    // makes it pushed again, not raised as in a plain hover.
    QTest::mouseMove(strip, away);
    QTRY_COMPARE(strip->CloseButtonLook(), Look::Flat);
    QTest::mouseMove(strip, over);
    QTRY_COMPARE(strip->CloseButtonLook(), Look::Pushed);
    QTest::mouseMove(strip, away);
    QTRY_COMPARE(strip->CloseButtonLook(), Look::Flat);
    QTest::mouseRelease(strip, Qt::LeftButton, {}, away);
    // Without a button held QTest moves the cursor itself, and it is still over the button
    // from the first move: take it away before coming back.
    QTest::mouseMove(strip, away);
    QTest::mouseMove(strip, over);
    QTRY_COMPARE(strip->CloseButtonLook(), Look::Raised);
    QTest::mouseMove(strip, away);
    QTRY_COMPARE(strip->CloseButtonLook(), Look::Flat);
}

void CoolBarTest::floatingPaneHasNoGripperAndItsDefaultSize()
{
    QSignalSpy unchecked(m_deviceView, &CCoolBar::ViewItemUnchecked);
    m_deviceView->setFloating(true);
    // The gripper is gone at once, but the title bar widget is taken away later, hence the wait on
    // the next line. With no strip, the child starts at the pane's top left corner.
    QVERIFY(!m_deviceView->ShowsGripper());
    QTRY_VERIFY(m_deviceView->titleBarWidget() == nullptr);
    QVERIFY(m_deviceView->TitleStrip()->isHidden());
    QTRY_COMPARE(m_deviceView->size(), QSize(230, 260));
    QCOMPARE(m_tree->mapTo(m_deviceView, QPoint(0, 0)), QPoint(0, 0));

    // Its own window's close only hides it; the View menu is not touched.
    QVERIFY(m_deviceView->close());
    QVERIFY(m_deviceView->isHidden());
    // Only the strip's close button asks for the menu item to be unchecked.
    QCOMPARE(unchecked.count(), 0);

    m_deviceView->show();
    m_deviceView->setFloating(false);
    QTRY_COMPARE(m_deviceView->titleBarWidget(), m_deviceView->TitleStrip());
    QVERIFY(m_deviceView->ShowsGripper());
}

void CoolBarTest::pressOutsideTheButtonIsLeftToThePane()
{
    CoolBarTitle* strip = m_deviceView->TitleStrip();
    // Built by hand and sent directly, so the event is handled before sendEvent returns and the
    // look can be checked straight away.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(20, 7), strip->mapToGlobal(QPointF(20, 7)),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    press.setAccepted(true);
    QCoreApplication::sendEvent(strip, &press);
    // The dock widget took it (to start a drag); the strip's button stays flat.
    QCOMPARE(strip->CloseButtonLook(), Look::Flat);
    // Ends the press the dock widget took. A release lists the buttons still down, hence NoButton.
    // Without a move in between, the pane must stay docked.
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(20, 7),
                        strip->mapToGlobal(QPointF(20, 7)), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(strip, &release);
    QVERIFY(m_deviceView->isVisible());
    QVERIFY(!m_deviceView->isFloating());
}

void CoolBarTest::titleChangeRepaintsTheStrip()
{
    PaintCounter counter;
    // Installed after init has shown the frame, so paints made before that are not counted.
    m_deviceView->TitleStrip()->installEventFilter(&counter);
    m_deviceView->setWindowTitle(QStringLiteral("新标题"));
    QTRY_VERIFY(counter.paints > 0);
}

QTEST_MAIN(CoolBarTest)
#include "CoolBarTest.moc"
