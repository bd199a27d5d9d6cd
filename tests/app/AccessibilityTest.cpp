// What a screen reader and a keyboard user get of the main window, through Qt's own
// accessibility interfaces (the ones its AT-SPI bridge serves): names and roles of the
// panes, tabs, lists and logs, the log tabs as a page-tab list that keys and the press
// action switch, and the View menu's checks before the menu was ever opened.
#include "app/CMainFrame.h"
#include "app/CPELRINApp.h"
#include "app/CPELRINView.h"
#include "controls/CCoolTabCtrl.h"
#include "controls/ListCtrl.h"
#include "controls/MenuBuilder.h"
#include "resources/ResourceIds.h"
#include "resources/ui/Fonts.h"
#include "tests/support/TempDir.h"

#include <QAccessible>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QTest>
#include <QToolBar>
#include <QTreeWidget>
#include <unistd.h>

// Drives the main window through QAccessible interfaces, commands and key events, then compares
// what they report with the widgets' own state. One application and one main window serve all the
// tests: initTestCase builds them inside a temporary directory and cleanupTestCase removes them. A
// change made by one test is therefore seen by the next, so the menu and list tests put back what
// they switched. The tab tests pick their starting page with ActivatePage instead of relying on
// the one left behind.
class AccessibilityTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void viewMenuChecksAreRightBeforeItOpens();
    void panesListsAndLogsHaveNames();
    void logTabsAreAPageTabListOfTwoTabs();
    void pressActionSwitchesTheTab();
    void keysSwitchTheTabFromTheControlAndFromItsPage();

private:
    CMainFrame* Frame() const { return m_app->MainFrame(); }
    CCoolTabCtrl* Tabs() const { return Frame()->LogTabs(); }
    QAccessibleInterface* TabsInterface() const
    {
        // Qt keeps the returned interface in its own cache, so callers must not delete it.
        return QAccessible::queryAccessibleInterface(Tabs());
    }

    TempDir* m_dir = nullptr;
    CPELRINApp* m_app = nullptr;
};

void AccessibilityTest::initTestCase()
{
    // QTEST_MAIN has already created the QApplication, which the font database lookup needs. The
    // mapping has to be in place before the windows ask for their fonts.
    res::InstallFontSubstitutes();
    m_dir = new TempDir;
    // From here on relative file names resolve inside the temporary directory, so this must come
    // before the application starts.
    QVERIFY(chdir(m_dir->Path().c_str()) == 0);
    m_app = new CPELRINApp;
    QVERIFY(m_app->InitInstance());
    QVERIFY(QTest::qWaitForWindowExposed(Frame()));
}

void AccessibilityTest::cleanupTestCase()
{
    // The application goes before the directory it runs in. Both pointers start as null, so this
    // also works when initTestCase stopped early.
    delete m_app;
    delete m_dir;
}

void AccessibilityTest::viewMenuChecksAreRightBeforeItOpens()
{
    // The View menu is found by its position, the third in the menu bar; a menu inserted before it
    // changes the index.
    QMenu* view = Frame()->menuBar()->actions().at(2)->menu();
    QAction* toolBar = FindCommandAction(view, res::ID_VIEW_TOOLBAR);
    QAction* statusBar = FindCommandAction(view, res::ID_VIEW_STATUS_BAR);
    QVERIFY(toolBar->isChecked());
    QVERIFY(statusBar->isChecked());
    // Each command turns its bar and its check together, the menu still unopened.
    Frame()->OnCmdMsg(res::ID_VIEW_TOOLBAR);
    // isHidden tells whether the bar itself was hidden, whatever the visibility of the window
    // around it.
    QVERIFY(Frame()->ToolBar()->isHidden());
    QVERIFY(!toolBar->isChecked());
    Frame()->OnCmdMsg(res::ID_VIEW_STATUS_BAR);
    QVERIFY(Frame()->statusBar()->isHidden());
    QVERIFY(!statusBar->isChecked());
    // The second pair of commands turns both bars on again, which shows the toggle works both ways
    // and restores the shared window.
    Frame()->OnCmdMsg(res::ID_VIEW_TOOLBAR);
    Frame()->OnCmdMsg(res::ID_VIEW_STATUS_BAR);
    QVERIFY(toolBar->isChecked() && statusBar->isChecked());
    QVERIFY(!Frame()->ToolBar()->isHidden() && !Frame()->statusBar()->isHidden());
}

void AccessibilityTest::panesListsAndLogsHaveNames()
{
    const auto name = [](QObject* object) {
        return QAccessible::queryAccessibleInterface(object)->text(QAccessible::Name);
    };
    const auto logs = Tabs()->findChildren<QPlainTextEdit*>();
    QCOMPARE(logs.size(), 2);
    QCOMPARE(name(Tabs()->PageAt(0)->window), QStringLiteral("设备信息"));
    QCOMPARE(name(Tabs()->PageAt(1)->window), QStringLiteral("虚拟串口信息"));
    QCOMPARE(name(Tabs()), QStringLiteral("系统信息"));
    QCOMPARE(name(Frame()->NavigationTree()), QStringLiteral("设备视图"));
    QCOMPARE(QAccessible::queryAccessibleInterface(Frame()->NavigationTree())->role(),
             QAccessible::Tree);
    ListCtrl* list = Frame()->View()->List();
    QCOMPARE(QAccessible::queryAccessibleInterface(list)->role(), QAccessible::Table);
    QCOMPARE(name(list), QStringLiteral("设备信息"));
    // The list pointer was taken before the switch: one control serves both views, and its
    // accessible name has to follow the view shown.
    Frame()->View()->ShowPortList();
    QCOMPARE(name(list), QStringLiteral("虚拟串口映射"));
    Frame()->View()->ShowDeviceList();
}

void AccessibilityTest::logTabsAreAPageTabListOfTwoTabs()
{
    QAccessibleInterface* tabs = TabsInterface();
    QCOMPARE(tabs->role(), QAccessible::PageTabList);
    // Children 0 and 1 are the tabs, and those from index 2 on are the pages, so fewer than two
    // means a tab is missing.
    QVERIFY(tabs->childCount() >= 2);
    const QStringList names{QStringLiteral("设备信息"), QStringLiteral("虚拟串口信息")};
    for (int i = 0; i < 2; ++i) {
        QAccessibleInterface* tab = tabs->child(i);
        QVERIFY(tab && tab->isValid());
        QCOMPARE(tab->role(), QAccessible::PageTab);
        QCOMPARE(tab->text(QAccessible::Name), names[i]);
        QCOMPARE(tab->parent(), tabs);
        QCOMPARE(tabs->indexOfChild(tab), i);
        QCOMPARE(tabs->child(i), tab); // the same interface each time
        QVERIFY(tab->state().selectable);
        // An accessible rectangle is in screen coordinates, so its centre is mapped into the
        // control here. childAt takes screen coordinates and gets the centre unmapped.
        QVERIFY(Tabs()->rect().contains(Tabs()->mapFromGlobal(tab->rect().center())));
        QCOMPARE(tabs->childAt(tab->rect().center().x(), tab->rect().center().y()), tab);
    }
    // The pages follow the tabs, each once.
    for (int i = 2; i < tabs->childCount(); ++i) {
        QVERIFY(tabs->child(i)->object());
        QCOMPARE(tabs->indexOfChild(tabs->child(i)), i);
    }
    // An index one past the last child must give null, not a stale or repeated interface.
    QVERIFY(!tabs->child(tabs->childCount()));
}

void AccessibilityTest::pressActionSwitchesTheTab()
{
    // Without this an earlier test could have left page 1 active, and the unselected check below
    // would fail.
    Tabs()->ActivatePage(0);
    QAccessibleInterface* second = TabsInterface()->child(1);
    QVERIFY(!second->state().selected);
    QAccessibleActionInterface* action = second->actionInterface();
    QVERIFY(action);
    QVERIFY(action->actionNames().contains(QAccessibleActionInterface::pressAction()));
    action->doAction(QAccessibleActionInterface::pressAction());
    QCOMPARE(Tabs()->ActivePage(), 1);
    // The interface was fetched before the press, so its state must be worked out when asked, not
    // remembered.
    QVERIFY(second->state().selected);
    QVERIFY(!TabsInterface()->child(0)->state().selected);
    TabsInterface()->child(0)->actionInterface()->doAction(
        QAccessibleActionInterface::pressAction());
    QCOMPARE(Tabs()->ActivePage(), 0);
}

void AccessibilityTest::keysSwitchTheTabFromTheControlAndFromItsPage()
{
    // A widget has keyboard focus only in the active window, so every hasFocus check below depends
    // on this wait.
    Frame()->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(Frame()));
    Tabs()->ActivatePage(0);
    Tabs()->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(Tabs()->hasFocus());
    // The control holds the widget focus, yet the child of the active tab has to report it, and
    // that moves along with the page.
    QVERIFY(TabsInterface()->child(0)->state().focused);
    QTest::keyClick(Tabs(), Qt::Key_Right);
    QCOMPARE(Tabs()->ActivePage(), 1);
    QVERIFY(TabsInterface()->child(1)->state().focused);
    QTest::keyClick(Tabs(), Qt::Key_Right); // round to the first
    QCOMPARE(Tabs()->ActivePage(), 0);
    // Left from the first tab goes round to the last, 0 to 1, just as Right went from 1 to 0.
    QTest::keyClick(Tabs(), Qt::Key_Left);
    QCOMPARE(Tabs()->ActivePage(), 1);
    QTest::keyClick(Tabs(), Qt::Key_Home);
    QCOMPARE(Tabs()->ActivePage(), 0);

    // From the shown log, Ctrl+Tab and Ctrl+Shift+Tab; the log keeps what it holds.
    QWidget* log = Tabs()->PageAt(0)->window;
    log->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(log->hasFocus());
    const QString before = static_cast<QPlainTextEdit*>(log)->toPlainText();
    QTest::keyClick(log, Qt::Key_Tab, Qt::ControlModifier);
    QCOMPARE(Tabs()->ActivePage(), 1);
    QCOMPARE(static_cast<QPlainTextEdit*>(log)->toPlainText(), before);
    QWidget* portLog = Tabs()->PageAt(1)->window;
    portLog->setFocus(Qt::TabFocusReason);
    // Qt delivers Shift+Tab as Key_Backtab with the Shift modifier, so the event is built that
    // way.
    QTest::keyClick(portLog, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(Tabs()->ActivePage(), 0);
    QTest::keyClick(log, Qt::Key_PageDown, Qt::ControlModifier);
    QCOMPARE(Tabs()->ActivePage(), 1);

    // Tab leaves the control and the log again: no trap.
    Tabs()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(Tabs(), Qt::Key_Tab);
    QTRY_VERIFY(!Tabs()->hasFocus());
    for (int index = 0; index < 2; ++index) {
        // A page must be the shown one to take the focus, so each log is activated before its
        // turn.
        Tabs()->ActivatePage(index);
        QWidget* page = Tabs()->PageAt(index)->window;
        page->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(page->hasFocus());
        const QString text = static_cast<QPlainTextEdit*>(page)->toPlainText();
        QTest::keyClick(page, Qt::Key_Tab);
        QTRY_VERIFY(!page->hasFocus());
        // An edit that took Tab as input would have gained a tab character, which this comparison
        // catches.
        QCOMPARE(static_cast<QPlainTextEdit*>(page)->toPlainText(), text);
    }
}

QTEST_MAIN(AccessibilityTest)
#include "AccessibilityTest.moc"
