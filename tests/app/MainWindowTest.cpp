/*
 * Drives one running main window through its menus, toolbar, tree, panes, lists, logs and tray
 * messages, and checks what a user would see. A typical case fills the shared g_deviceTable, has
 * the view rebuild its list from it, sends a command or a mouse event, and then reads a log
 * buffer, the list mode or a widget's state. The application is created once and shared by all
 * cases. Before each one, init resets the table, the logs and the list, but not the panes, the
 * tree selection or the window's visibility, so a case that changes those affects the ones after
 * it.
 */
#include "app/CMainFrame.h"
#include "app/CPELRINApp.h"
#include "app/CPELRINView.h"
#include "app/tray/NotifyIconData.h"
#include "app/tray/QtTrayShell.h"
#include "controls/CCoolBar.h"
#include "controls/CCoolTabCtrl.h"
#include "controls/CoolBarTitle.h"
#include "controls/ListCtrl.h"
#include "controls/MenuBuilder.h"
#include "devices/DeviceRecords.h"
#include "resources/Menus.h"
#include "resources/ResourceIds.h"
#include "resources/StringTable.h"
#include "resources/ui/Fonts.h"
#include "tests/support/TempDir.h"
#include "uicommon/ListMode.h"
#include "uicommon/MessageBox.h"

#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <cstring>
#include <unistd.h>

namespace {

void FillDeviceTable(int count)
{
    std::memset(&g_deviceTable, 0, sizeof g_deviceTable);
    for (int i = 0; i < count; ++i) {
        std::snprintf(g_deviceTable.entries[i].macText, 20, "00-11-22-33-44-%02X",
                      static_cast<unsigned>(i % 256));
        std::snprintf(g_deviceTable.entries[i].ipText, 20, "127.0.%d.%d", (i + 1) / 256 % 256,
                      (i + 1) % 256);
    }
    g_deviceTable.count = count;
}

// The point is in viewport coordinates, so clicks must go to list->viewport() and not to the list
// itself. The row has to exist, since visualRect of an invalid index is an empty rectangle.
QPoint RowCentre(ListCtrl* list, int row)
{
    return list->visualRect(list->model()->index(row, 1)).center();
}

} // namespace

// Qt Test runs the private slots in the order they are declared, calls init before every test
// function and every data row, and takes the rows of a test from the slot of the same name ending
// in _data. Reordering the declarations therefore changes what state each case starts from.
class MainWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void startsWithCaptionCollapsedTreeAndCheckedPanes();
    void menusMatchTheMenuResource();
    void deleteCommandReachesTheViewFromEverySource_data();
    void deleteCommandReachesTheViewFromEverySource();
    void deviceCommandsRefuseWithoutASelectedDevice_data();
    void deviceCommandsRefuseWithoutASelectedDevice();
    void deviceCommandRefusesOnThePortList();
    void logShowsBothLinesAndScrollsAfterTheCommand();
    void clearEmptiesBothLogs();
    void typedTextIsGoneAfterTheNextAppend();
    void selectionMarkFollowsClicksNotShiftExtension();
    void deviceListColumnsFollowTheListWidth();
    void onlyExitHasATooltipAndButtonsAreEqual();
    void treeSwitchesTheList();
    void viewTogglesFlipPaneAndCheckTogether_data();
    void viewTogglesFlipPaneAndCheckTogether();
    void closeButtonHidesPaneAndClearsItsCheck_data();
    void closeButtonHidesPaneAndClearsItsCheck();
    void panesAndTabsStartAsLaidOut();
    void hideToTrayWithoutATrayKeepsTheWindow();
    void standardButtonsSpeakChinese();
    void hideToTrayAfterTheTrayHasGoneKeepsTheWindow();
    void trayDoubleClickOpensTheWindow();

private:
    // Usable once InitInstance has succeeded in initTestCase.
    CMainFrame* Frame() const { return m_app->MainFrame(); }

    // Both objects are created in initTestCase and deleted in cleanupTestCase.
    TempDir* m_dir = nullptr;
    CPELRINApp* m_app = nullptr;
};

void MainWindowTest::initTestCase()
{
    res::InstallFontSubstitutes();
    m_dir = new TempDir;
    // Relative paths resolve inside the temporary directory from here on, so the change has to
    // come before the application is created and initialised.
    QVERIFY(chdir(m_dir->Path().c_str()) == 0);
    m_app = new CPELRINApp;
    QVERIFY(m_app->InitInstance());
}

void MainWindowTest::cleanupTestCase()
{
    // The application goes first, while its working directory's owner still exists.
    delete m_app;
    delete m_dir;
}

void MainWindowTest::init()
{
    FillDeviceTable(0);
    Frame()->OnClearLog();
    Frame()->View()->ShowDeviceList();
}

// Has to stay the first case: treeSwitchesTheList leaves an item selected, and init does not undo
// that.
void MainWindowTest::startsWithCaptionCollapsedTreeAndCheckedPanes()
{
    QCOMPARE(Frame()->windowTitle(), QStringLiteral("无标题 - PELRIN串口服务器管理系统"));
    // The tree starts collapsed with nothing selected; both pane items carry their checks.
    QTreeWidget* tree = Frame()->NavigationTree();
    QVERIFY(!tree->topLevelItem(0)->isExpanded());
    QVERIFY(tree->selectedItems().isEmpty());
    QVERIFY(Frame()->ViewMenuItem(res::ID_TOGGLE_INFO_PANE)->isChecked());
    QVERIFY(Frame()->ViewMenuItem(res::ID_TOGGLE_DEVICE_VIEW)->isChecked());
}

// Walks the built menu bar and the menu resource side by side, by position, so a missing, extra or
// reordered popup or item fails as well as a wrong text.
void MainWindowTest::menusMatchTheMenuResource()
{
    const auto menus = Frame()->menuBar()->actions();
    const res::MenuResource* resource = res::FindMenu(res::IDR_MAINFRAME);
    QCOMPARE(menus.size(), static_cast<qsizetype>(resource->popups.size()));
    for (std::size_t p = 0; p < resource->popups.size(); ++p) {
        const res::PopupResource& popup = resource->popups[p];
        QMenu* menu = menus[static_cast<qsizetype>(p)]->menu();
        QCOMPARE(menu->title(), QString::fromUtf8(popup.title));
        const auto items = menu->actions();
        QCOMPARE(items.size(), static_cast<qsizetype>(popup.items.size()));
        for (std::size_t i = 0; i < popup.items.size(); ++i) {
            QAction* action = items[static_cast<qsizetype>(i)];
            const res::MenuItemResource& item = popup.items[i];
            // An id of 0 in the resource marks a separator, which has no text, command or prompt
            // to compare.
            if (item.id == 0) {
                QVERIFY(action->isSeparator());
                continue;
            }
            QCOMPARE(CommandId(action), item.id);
            QCOMPARE(action->text(), QString::fromUtf8(item.text));
            QVERIFY(action->isEnabled());
            // A prompt string can hold two parts split by a newline. Section 0 is the part before
            // it, or the whole string when there is no newline, and that is what the status bar
            // shows.
            const QString prompt = QString::fromUtf8(res::LoadString(item.id));
            QCOMPARE(action->statusTip(), prompt.section(QLatin1Char('\n'), 0, 0));
        }
    }
    // The document keys are not offered: nothing answers Ctrl+N, Ctrl+O, Ctrl+S or Ctrl+P.
    for (QAction* action : Frame()->findChildren<QAction*>()) {
        QVERIFY(action->shortcut().isEmpty());
    }
}

void MainWindowTest::deleteCommandReachesTheViewFromEverySource_data()
{
    QTest::addColumn<QString>("source");
    QTest::newRow("menu") << "menu";
    QTest::newRow("toolbar") << "toolbar";
    QTest::newRow("context menu") << "context";
}

void MainWindowTest::deleteCommandReachesTheViewFromEverySource()
{
    QFETCH(QString, source);
    QAction* action = nullptr;
    if (source == "menu") {
        action =
            FindCommandAction(Frame()->menuBar()->actions().at(1)->menu(), res::ID_DELETE_PORT);
    } else if (source == "toolbar") {
        for (QAction* a : Frame()->ToolBar()->actions()) {
            if (CommandId(a) == res::ID_DELETE_PORT) {
                action = a;
            }
        }
    } else {
        // The context menu sends its commands straight to the view's OnCmdMsg, whereas the other
        // two sources use the actions the frame built.
        QMenu* menu =
            BuildPopupMenu(res::FindMenu(res::IDR_PORT_MENU)->popups[0], Frame(), [](int id) {
                CPELRINApp::Instance()->MainFrame()->View()->OnCmdMsg(id);
            });
        action = FindCommandAction(menu, res::ID_DELETE_PORT);
    }
    QVERIFY(action);
    action->trigger();
    // No port is selected, so the command ends in a refusal, which serves as the sign that it
    // arrived. Comparing the whole buffer also shows that it arrived just once: a second delivery
    // would add a second line.
    QCOMPARE(Frame()->PortLog().Buffer(), QStringLiteral("请选择好要删除的串口\r\n"));
}

void MainWindowTest::deviceCommandsRefuseWithoutASelectedDevice_data()
{
    QTest::addColumn<int>("command");
    QTest::newRow("settings") << res::ID_DEVICE_SETTINGS;
    QTest::newRow("view parameters") << res::ID_VIEW_DEVICE_PARAMS;
    QTest::newRow("reset") << res::ID_RESET_DEVICE;
    QTest::newRow("web page") << res::ID_WEB_SETTING;
}

void MainWindowTest::deviceCommandsRefuseWithoutASelectedDevice()
{
    QFETCH(int, command);
    // With two devices listed, the refusal comes from the missing selection and not from an empty
    // list.
    FillDeviceTable(2);
    Frame()->View()->ShowDeviceList();
    // OnCmdMsg returns true although the command is refused: the result tells that the command was
    // handled, not that it succeeded.
    QVERIFY(Frame()->OnCmdMsg(command));
    QCOMPARE(Frame()->DeviceLog().Buffer(), QStringLiteral("请选择好要设置的设备\r\n"));
}

void MainWindowTest::deviceCommandRefusesOnThePortList()
{
    FillDeviceTable(2);
    Frame()->View()->ShowDeviceList();
    ListCtrl* list = Frame()->View()->List();
    // A device row is really selected before the switch to the port list, so the refusal below
    // shows that this earlier selection does not carry over to a device command there.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, RowCentre(list, 0));
    QCOMPARE(Frame()->View()->SelectedRow(), 0);
    Frame()->View()->ShowPortList();
    QCOMPARE(ListMode, static_cast<int>(PortListMode));
    Frame()->OnCmdMsg(res::ID_RESET_DEVICE);
    QCOMPARE(Frame()->DeviceLog().Buffer(), QStringLiteral("请选择好要设置的设备\r\n"));
}

void MainWindowTest::logShowsBothLinesAndScrollsAfterTheCommand()
{
    MessageLog& log = Frame()->DeviceLog();
    // Enough lines to overflow the pane; otherwise there would be nothing to scroll.
    for (int i = 0; i < 200; ++i) {
        log.Append(QStringLiteral("earlier line %1\r\n").arg(i));
    }
    // Lets anything the appends queued run now, so that a late scroll from them cannot be mistaken
    // for the one checked at the end.
    QCoreApplication::processEvents();
    log.AppendWithoutScroll(QStringLiteral("开始搜索...\r\n"));
    // Read before the event loop runs again: the text is in place, but the pane still stands at
    // the top.
    QCOMPARE(log.Pane()->verticalScrollBar()->value(), 0);
    log.Append(QStringLiteral("找到3个设备\r\n"));
    QVERIFY(log.Buffer().endsWith(QStringLiteral("开始搜索...\r\n找到3个设备\r\n")));
    QScrollBar* bar = log.Pane()->verticalScrollBar();
    // The scroll may arrive only once events are processed, so this polls instead of comparing
    // once. The check after it rules out a match of 0 with 0.
    QTRY_COMPARE(bar->value(), bar->maximum());
    QVERIFY(bar->maximum() > 0);
    // The buffer keeps \r\n, while the pane's plain text has \n alone.
    QVERIFY(log.Pane()->toPlainText().endsWith(QStringLiteral("开始搜索...\n找到3个设备\n")));
}

void MainWindowTest::clearEmptiesBothLogs()
{
    Frame()->DeviceLog().Append(QStringLiteral("a\r\n"));
    Frame()->PortLog().Append(QStringLiteral("b\r\n"));
    Frame()->OnCmdMsg(res::ID_CLEAR_LOG);
    QCOMPARE(Frame()->DeviceLog().Pane()->toPlainText(), QString());
    QCOMPARE(Frame()->PortLog().Pane()->toPlainText(), QString());
    // Appending after the clear shows that the stored text went too and not just the display: old
    // text left in the buffer would come back in front of the new line.
    Frame()->PortLog().Append(QStringLiteral("new\r\n"));
    QCOMPARE(Frame()->PortLog().Pane()->toPlainText(), QStringLiteral("new\n"));
}

void MainWindowTest::typedTextIsGoneAfterTheNextAppend()
{
    MessageLog& log = Frame()->DeviceLog();
    log.Append(QStringLiteral("one\r\n"));
    log.Pane()->setFocus();
    // Typing at the start puts the text in front of "one". If an append merely inserted into the
    // pane, the result would be "typedone\ntwo\n"; the expected "one\ntwo\n" shows the pane being
    // rewritten from the buffer.
    log.Pane()->moveCursor(QTextCursor::Start);
    QTest::keyClicks(log.Pane(), QStringLiteral("typed"));
    QVERIFY(log.Pane()->toPlainText().contains(QStringLiteral("typed")));
    log.Append(QStringLiteral("two\r\n"));
    QCOMPARE(log.Pane()->toPlainText(), QStringLiteral("one\ntwo\n"));
    QCOMPARE(log.Buffer(), QStringLiteral("one\r\ntwo\r\n"));
}

void MainWindowTest::selectionMarkFollowsClicksNotShiftExtension()
{
    FillDeviceTable(5);
    Frame()->View()->ShowDeviceList();
    ListCtrl* list = Frame()->View()->List();
    QCOMPARE(Frame()->View()->SelectedRow(), -1);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, RowCentre(list, 1));
    QCOMPARE(Frame()->View()->SelectedRow(), 1);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ShiftModifier, RowCentre(list, 3));
    // The shift click extends the selection over rows 1 to 3, three rows in all, yet SelectedRow
    // stays on row 1, where the plain click set it.
    QCOMPARE(Frame()->View()->SelectedRow(), 1);
    QCOMPARE(list->selectionModel()->selectedRows().size(), 3);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, RowCentre(list, 4));
    QCOMPARE(Frame()->View()->SelectedRow(), 4);
    // Rebuilding the list drops the mark, even though the table is unchanged.
    Frame()->View()->ShowDeviceList();
    QCOMPARE(Frame()->View()->SelectedRow(), -1);
}

void MainWindowTest::deviceListColumnsFollowTheListWidth()
{
    const auto columns = DeviceListColumns(642);
    QCOMPARE(columns[0].width, 25);
    QCOMPARE(columns[1].width, 91);
    QCOMPARE(columns[2].width, 91);
    // The fourth column takes 3/20 of the width, rounded down: 3 * 642 / 20 is 96.3, so 96.
    QCOMPARE(columns[3].width, 96);
    FillDeviceTable(1000);
    Frame()->View()->ShowDeviceList();
    ListCtrl* list = Frame()->View()->List();
    QCOMPARE(list->columnWidth(3), (3 * list->width()) / 20);
    QCOMPARE(list->GetItemCount(), 1000);
    // The first column is a row number counted from 1, so index 999 shows 1000.
    QCOMPARE(list->GetItemText(999, 0), QStringLiteral("1000"));
    QCOMPARE(list->GetItemText(0, 1), QStringLiteral("RQN-2000"));
    QCOMPARE(list->GetItemText(0, 2), QStringLiteral("127.0.0.1"));
    // FillDeviceTable does not set typeWord, so this looks for a value stored in the shared table
    // while the list was being filled, down to the last record.
    QCOMPARE(g_deviceTable.entries[999].typeWord, ListedDeviceTypeWord);
}

void MainWindowTest::onlyExitHasATooltipAndButtonsAreEqual()
{
    const auto actions = Frame()->ToolBar()->actions();
    QCOMPARE(actions.size(), 8);
    const QSize size = Frame()->ToolBar()->widgetForAction(actions[0])->size();
    for (QAction* action : actions) {
        auto* button = qobject_cast<QToolButton*>(Frame()->ToolBar()->widgetForAction(action));
        QCOMPARE(button->size(), size);
        QCOMPARE(button->iconSize(), QSize(30, 30));
        const bool isExit = CommandId(action) == res::ID_APP_EXIT;
        // Asks PromptOf and not the action, because QAction::toolTip falls back to the action's
        // text when no tooltip is set and so would not be empty.
        QCOMPARE(PromptOf(CommandId(action)).toolTip.isEmpty(), !isExit);
        QVERIFY(!action->statusTip().isEmpty());
    }
    QCOMPARE(actions.last()->text(), QStringLiteral(" 退出 "));
    QCOMPARE(PromptOf(res::ID_APP_EXIT).toolTip, QStringLiteral("退出"));
}

void MainWindowTest::treeSwitchesTheList()
{
    QTreeWidget* tree = Frame()->NavigationTree();
    QTreeWidgetItem* root = tree->topLevelItem(0);
    tree->setCurrentItem(root->child(1));
    QCOMPARE(ListMode, static_cast<int>(PortListMode));
    QCOMPARE(Frame()->View()->List()->columnCount(), 8);
    // The root item stands for no list of its own: selecting it leaves the port list showing.
    tree->setCurrentItem(root);
    QCOMPARE(ListMode, static_cast<int>(PortListMode));
    tree->setCurrentItem(root->child(0));
    QCOMPARE(ListMode, static_cast<int>(DeviceListMode));
    QCOMPARE(Frame()->View()->List()->columnCount(), 4);
}

void MainWindowTest::viewTogglesFlipPaneAndCheckTogether_data()
{
    QTest::addColumn<int>("command");
    QTest::newRow("隐藏信息栏") << res::ID_TOGGLE_INFO_PANE;
    QTest::newRow("设备视图") << res::ID_TOGGLE_DEVICE_VIEW;
}

void MainWindowTest::viewTogglesFlipPaneAndCheckTogether()
{
    QFETCH(int, command);
    CCoolBar* pane =
        command == res::ID_TOGGLE_INFO_PANE ? Frame()->SystemInfoPane() : Frame()->DeviceViewPane();
    QAction* item = Frame()->ViewMenuItem(command);
    QVERIFY(pane->isVisible());
    QVERIFY(item->isChecked());
    item->trigger();
    QVERIFY(!pane->isVisible());
    QVERIFY(!item->isChecked());
    // The second trigger also leaves the pane visible for the cases that follow.
    item->trigger();
    QVERIFY(pane->isVisible());
    QVERIFY(item->isChecked());
}

void MainWindowTest::closeButtonHidesPaneAndClearsItsCheck_data()
{
    QTest::addColumn<int>("command");
    QTest::newRow("系统信息") << res::ID_TOGGLE_INFO_PANE;
    QTest::newRow("设备视图") << res::ID_TOGGLE_DEVICE_VIEW;
}

void MainWindowTest::closeButtonHidesPaneAndClearsItsCheck()
{
    QFETCH(int, command);
    CCoolBar* pane =
        command == res::ID_TOGGLE_INFO_PANE ? Frame()->SystemInfoPane() : Frame()->DeviceViewPane();
    CoolBarTitle* strip = pane->TitleStrip();
    const QPoint button = strip->CloseButtonRect().center();
    QTest::mousePress(strip, Qt::LeftButton, {}, button);
    QTest::mouseRelease(strip, Qt::LeftButton, {}, button);
    QVERIFY(!pane->isVisible());
    // The menu was not used here, so the check can only have followed the pane's own closing.
    QVERIFY(!Frame()->ViewMenuItem(command)->isChecked());
    // The View menu brings it back with its check.
    Frame()->OnCmdMsg(command);
    QVERIFY(pane->isVisible());
    QVERIFY(Frame()->ViewMenuItem(command)->isChecked());
}

void MainWindowTest::panesAndTabsStartAsLaidOut()
{
    QCOMPARE(Frame()->dockWidgetArea(Frame()->DeviceViewPane()), Qt::LeftDockWidgetArea);
    QCOMPARE(Frame()->dockWidgetArea(Frame()->SystemInfoPane()), Qt::BottomDockWidgetArea);
    CCoolTabCtrl* tabs = Frame()->LogTabs();
    QCOMPARE(tabs->PageCount(), 2);
    QCOMPARE(tabs->PageAt(0)->text, QStringLiteral("设备信息"));
    QCOMPARE(tabs->PageAt(1)->text, QStringLiteral("虚拟串口信息"));
    QCOMPARE(tabs->PageAt(0)->window, Frame()->DeviceLog().Pane());
    // Writing the port log does not bring its tab forward.
    const int shown = tabs->ActivePage();
    Frame()->PortLog().Append(QStringLiteral("虚拟串口添加成功\r\n"));
    QCOMPARE(tabs->ActivePage(), shown);
}

void MainWindowTest::hideToTrayWithoutATrayKeepsTheWindow()
{
    // The offscreen desktop has no notification area.
    QStringList boxes;
    SetMessageBoxHandler([&](const MessageBoxRequest& box) { boxes << box.text; });
    Frame()->OnCmdMsg(res::ID_HIDE_TO_TRAY);
    // The handler refers to the local boxes, so it is removed before that goes out of scope, and
    // ahead of the checks, since a failed QVERIFY or QCOMPARE returns from the function at once.
    SetMessageBoxHandler({});
    QVERIFY(Frame()->isVisible());
    QCOMPARE(boxes,
             QStringList({QStringLiteral("无法隐藏到托盘：此桌面没有通知区域（系统托盘）")}));
}

void MainWindowTest::standardButtonsSpeakChinese()
{
    // Qt's own texts, as a real box of the program shows them.
    QMessageBox box(QMessageBox::NoIcon, ApplicationCaption(), QStringLiteral("x"),
                    QMessageBox::Ok | QMessageBox::Cancel, Frame());
    // The box is never shown: its standard buttons already have their texts after construction.
    QCOMPARE(box.button(QMessageBox::Ok)->text(), QStringLiteral("确定"));
    QCOMPARE(box.button(QMessageBox::Cancel)->text(), QStringLiteral("取消"));
}

void MainWindowTest::hideToTrayAfterTheTrayHasGoneKeepsTheWindow()
{
    bool trayThere = true;
    // The probe reads trayThere by reference, so changing the variable is enough to make the tray
    // vanish or return.
    QtTrayShell::SetAvailabilityProbe([&] { return trayThere; });
    QStringList boxes;
    SetMessageBoxHandler([&](const MessageBoxRequest& box) { boxes << box.text; });
    Frame()->OnCmdMsg(res::ID_HIDE_TO_TRAY);
    QVERIFY(!Frame()->isVisible());
    Frame()->OnCmdMsg(res::ID_OPEN_WINDOW);
    QVERIFY(Frame()->isVisible());

    // The tray host goes away while the icon is there: hiding again would lose the window.
    trayThere = false;
    Frame()->OnCmdMsg(res::ID_HIDE_TO_TRAY);
    QVERIFY(Frame()->isVisible());
    QCOMPARE(boxes,
             QStringList({QStringLiteral("无法隐藏到托盘：此桌面没有通知区域（系统托盘）")}));

    trayThere = true;
    Frame()->OnCmdMsg(res::ID_HIDE_TO_TRAY);
    QVERIFY(!Frame()->isVisible());
    Frame()->OnCmdMsg(res::ID_OPEN_WINDOW);
    // Still the one box from the refusal: hiding with the tray back adds none.
    QCOMPARE(boxes.size(), 1);
    SetMessageBoxHandler({});
    QtTrayShell::SetAvailabilityProbe({});
}

// Both the icon id and the event must match. The first call has the right event with another id,
// the second the right id with a single click; both return 0 and leave the window hidden. The last
// has both right, returns 1 and opens it.
void MainWindowTest::trayDoubleClickOpensTheWindow()
{
    Frame()->hide();
    QCOMPARE(Frame()->OnTrayMessage(TrayCallbackMessage, 157, TrayLeftDoubleClick), 0);
    QCOMPARE(Frame()->OnTrayMessage(TrayCallbackMessage, res::IDR_TRAY_MENU, TrayLeftButtonUp), 0);
    QVERIFY(!Frame()->isVisible());
    QCOMPARE(Frame()->OnTrayMessage(TrayCallbackMessage, res::IDR_TRAY_MENU, TrayLeftDoubleClick),
             1);
    QVERIFY(Frame()->isVisible());
}

// Supplies main, which creates the QApplication before any slot runs. The moc output is included
// below because the Q_OBJECT class is declared in a source file and not in a header.
QTEST_MAIN(MainWindowTest)
#include "MainWindowTest.moc"
