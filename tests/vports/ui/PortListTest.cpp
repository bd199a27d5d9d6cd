// The port list, its context menu, deletion and the monitor's failure box, with the
// real pair daemon and real com2tcp bridges.
#include "app/CMainFrame.h"
#include "app/CPELRINView.h"
#include "controls/ListCtrl.h"
#include "controls/MenuBuilder.h"
#include "core/AtomicFile.h"
#include "resources/ResourceIds.h"
#include "tests/support/BusSession.h"
#include "tests/support/HeldPort.h"
#include "tests/vports/ui/PortWindowFixture.h"
#include "uicommon/ListMode.h"
#include "vports/PortTable.h"
#include "vports/VirtualPairDriver.h"
#include "vports/ui/StatusMonitor.h"

#include <QApplication>
#include <QHeaderView>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <cerrno>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// waitpid answers 0 for a child still running and the pid for one that ended but was not yet
// collected, so only an ended and collected child gives ECHILD. The call itself collects an ended
// child, so a second call for the same pid could then return true. The pid must be one of our own
// children.
bool Reaped(pid_t pid)
{
    return waitpid(pid, nullptr, WNOHANG) < 0 && errno == ECHILD;
}

} // namespace

// QTest runs the private slots: initTestCase once, init before each test and data row,
// cleanupTestCase last. StartRow is no slot, so QTest does not take it for a test.
class PortListTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void columnsAndTextsFollowTheTable();
    void contextMenuGraysByTheStatusColumn_data();
    void contextMenuGraysByTheStatusColumn();
    void noContextMenuWithoutAPortRow();
    void deleteWithoutAPortRowOnlyLogs();
    void deletingTheSecondOfThreeRenumbersAndSavesInTableOrder();
    void deletingAPortWithARunningBridgeEndsTheBridge();
    void stoppingAPortWithoutABridgeOnlyRefills();
    void monitorFailureBoxNeverStacks();

private:
    // Starts the row's bridge through the view's command, as the menu does.
    void StartRow(int row);

    // Null until initTestCase; owned here and deleted in cleanupTestCase.
    BusSession* m_bus = nullptr;
    PortWindowFixture m_window;
    const HeldTcpPort m_refused; // the bridges' peer, where nobody listens
};

void PortListTest::initTestCase()
{
    m_bus = new BusSession;
    QVERIFY(m_bus->StartDaemon());
    QVERIFY(m_window.Start());
}

void PortListTest::cleanupTestCase()
{
    // The reverse of the order in initTestCase: the window goes while the session it was started
    // in still exists.
    m_window.Finish();
    delete m_bus;
}

// Every test starts in the device list with an empty log. Tests rely on both: some send a command
// before they call ShowPortList, and the log is compared as a whole.
void PortListTest::init()
{
    m_window.Reset();
    m_window.Frame()->OnClearLog();
    m_window.Frame()->View()->ShowDeviceList();
}

// Callers show the port list first, and select a row again before the next command.
void PortListTest::StartRow(int row)
{
    m_window.SelectRow(row);
    m_window.Frame()->View()->OnCmdMsg(res::ID_START_BRIDGE);
}

void PortListTest::columnsAndTextsFollowTheTable()
{
    // AddPort puts each port at the head, so the rows come out in reverse: COM9, COM4, COM3.
    m_window.AddPort("COM3", "", "5000");
    m_window.AddPort("COM4", "127.0.0.1", "4001");
    // Mode 7 with a peer: column 6 must read "TCP server", while the peer's address and port still
    // stand in the remote columns.
    VirtualPortEntry* odd = m_window.AddPort("COM9", "127.0.0.1", "4002", 7);
    odd->running = 1; // shown only; the list reads the flag
    m_window.Frame()->View()->ShowPortList();
    // Taken back as no process belongs to the flag. The list is already filled and not refilled,
    // so column 7 still shows COM9 as started below.
    odd->running = 0;

    ListCtrl* list = m_window.List();
    const int w = list->width();
    const QStringList headings{"NO.",    "虚拟端口", "本地IP",   "本地端口",
                               "远程IP", "远程端口", "工作模式", "连接状态"};
    // Integer divisions: a list 700 wide gives 28, 50, 70, 41, 70, 43, 70 and 46. The header lets
    // no section go below its minimum size, hence the maximum in the comparison.
    const int widths[] = {w / 25, w / 14, w / 10, w / 17, w / 10, w / 16, w / 10, w / 15};
    QCOMPARE(list->columnCount(), 8);
    for (int i = 0; i < 8; ++i) {
        QCOMPARE(list->horizontalHeaderItem(i)->text(), headings[i]);
        QCOMPARE(list->columnWidth(i),
                 std::max(widths[i], list->horizontalHeader()->minimumSectionSize()));
    }
    QCOMPARE(ListMode, int(PortListMode));
    QCOMPARE(m_window.Column(0), QStringList({"1", "2", "3"}));
    QCOMPARE(m_window.Column(1), QStringList({"COM9", "COM4", "COM3"}));
    // A port without a host fills the local columns and has NULL in the remote ones; a port with a
    // host has it the other way round.
    QCOMPARE(m_window.Column(2), QStringList({"NULL", "NULL", "127.0.0.1"}));
    QCOMPARE(m_window.Column(3), QStringList({"NULL", "NULL", "5000"}));
    QCOMPARE(m_window.Column(4), QStringList({"127.0.0.1", "127.0.0.1", "NULL"}));
    QCOMPARE(m_window.Column(5), QStringList({"4002", "4001", "NULL"}));
    QCOMPARE(m_window.Column(6), QStringList({"TCP server", "TCP client", "TCP server"}));
    QCOMPARE(m_window.Column(7), QStringList({"已开启", "未开启", "未开启"}));
}

void PortListTest::contextMenuGraysByTheStatusColumn_data()
{
    QTest::addColumn<bool>("started");
    QTest::newRow("started row") << true;
    QTest::newRow("stopped row") << false;
}

void PortListTest::contextMenuGraysByTheStatusColumn()
{
    QFETCH(bool, started);
    m_window.AddPort("COM5", "127.0.0.1", std::to_string(m_refused.Port()));
    m_window.Frame()->View()->ShowPortList();
    m_window.SelectRow(0);
    if (started) {
        StartRow(0);
        QCOMPARE(m_window.List()->GetItemText(0, 7), QStringLiteral("已开启"));
        // Selected anew after the start command, since the menu opens only with a port row
        // selected.
        m_window.SelectRow(0);
    }
    QList<QPair<int, bool>> items;
    // Queued before the signal, because the emit returns only when the menu has closed; the timer
    // fires inside the menu's own event loop. A failed QVERIFY in here leaves only the lambda, not
    // the test.
    QTimer::singleShot(0, this, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        QVERIFY(menu);
        for (QAction* a : menu->actions()) {
            items << qMakePair(CommandId(a), a->isEnabled());
        }
        // Without this the emit below would wait for a user.
        menu->close();
    });
    emit m_window.List()->customContextMenuRequested(QPoint(5, 5));
    // Start and stop are never enabled together: a started row offers stop, a stopped row start,
    // and both offer delete. The comparison also fixes the order and that there is no further
    // entry.
    const QList<QPair<int, bool>> expected{{res::ID_START_BRIDGE, !started},
                                           {res::ID_STOP_BRIDGE, started},
                                           {res::ID_DELETE_PORT, true}};
    QCOMPARE(items, expected);
}

void PortListTest::noContextMenuWithoutAPortRow()
{
    m_window.AddPort("COM5", "127.0.0.1", "4001");
    bool menuShown = false;
    // Closes a menu that should not be there, so that a failure is reported instead of blocking
    // the test.
    auto probe = [&] {
        if (auto* menu = QApplication::activePopupWidget()) {
            menuShown = true;
            menu->close();
        }
    };
    // The device list, even with a row selected there, and the port list without one.
    m_window.SelectRow(0);
    QTimer::singleShot(0, this, probe);
    emit m_window.List()->customContextMenuRequested(QPoint(5, 5));
    m_window.Frame()->View()->ShowPortList();
    QTimer::singleShot(0, this, probe);
    emit m_window.List()->customContextMenuRequested(QPoint(5, 5));
    // With no menu to run an event loop, the probes are still pending here. They run now, while
    // menuShown, which they hold by reference, still exists.
    QTest::qWait(0);
    QVERIFY(!menuShown);
}

void PortListTest::deleteWithoutAPortRowOnlyLogs()
{
    m_window.AddPort("COM5", "127.0.0.1", "4001");
    // Sent once in the device list and once in the port list with no row selected; each logs the
    // same line, so the buffer must hold it twice.
    m_window.Frame()->OnCmdMsg(res::ID_DELETE_PORT);
    m_window.Frame()->View()->ShowPortList();
    m_window.Frame()->OnCmdMsg(res::ID_DELETE_PORT);
    QCOMPARE(m_window.Frame()->PortLog().Buffer(),
             QStringLiteral("请选择好要删除的串口\r\n请选择好要删除的串口\r\n"));
    QVERIFY(m_window.boxes.isEmpty());
    QCOMPARE(g_portTable.Count(), 1);
    QVERIFY(VirtualPortExists("COM5"));
}

void PortListTest::deletingTheSecondOfThreeRenumbersAndSavesInTableOrder()
{
    for (const char* name : {"COM3", "COM4", "COM5"}) {
        m_window.AddPort(name, "127.0.0.1", "4001");
    }
    m_window.Frame()->View()->ShowPortList();
    // The table runs COM5, COM4, COM3, so row 1 is COM4, the middle entry.
    m_window.SelectRow(1);
    m_window.Frame()->OnCmdMsg(res::ID_DELETE_PORT);

    QVERIFY(m_window.boxes.isEmpty());
    QVERIFY(!VirtualPortExists("COM4"));
    QCOMPARE(m_window.Column(0), QStringList({"1", "2"}));
    QCOMPARE(m_window.Column(1), QStringList({"COM5", "COM3"}));
    QCOMPARE(ListMode, int(PortListMode));
    QCOMPARE(m_window.Frame()->PortLog().Buffer(), QStringLiteral("虚拟删除成功\r\n"));
    std::string file;
    QVERIFY(ReadWholeFile("VCom.inf", file));
    // Two records of 80 bytes, each beginning with the port's name: COM5 at offset 0, COM3 at
    // offset 80. The relative file name works because the fixture changed into its data directory.
    QCOMPARE(file.size(), std::size_t(160));
    QCOMPARE(QByteArray(file.data(), 4), QByteArray("COM5"));
    QCOMPARE(QByteArray(file.data() + 80, 4), QByteArray("COM3"));
}

void PortListTest::deletingAPortWithARunningBridgeEndsTheBridge()
{
    m_window.AddPort("COM5", "127.0.0.1", std::to_string(m_refused.Port()));
    m_window.Frame()->View()->ShowPortList();
    StartRow(0);
    // Read now, as the entry is gone after the deletion. The check for a positive pid matters to
    // Reaped too: waitpid takes 0 and negative values for groups of children.
    const pid_t bridge = g_portTable.FindPortEntry("COM5")->processId;
    QVERIFY(bridge > 0);
    QVERIFY(!Reaped(bridge));

    // Refused while a serial program holds the port: entry, bridge and file stay.
    const int fd = OpenPort(m_bus->PortPath("COM5"));
    QVERIFY(fd >= 0);
    m_window.SelectRow(0);
    m_window.Frame()->OnCmdMsg(res::ID_DELETE_PORT);
    QCOMPARE(m_window.boxes.size(), 1);
    QCOMPARE(m_window.boxes[0].text, QStringLiteral("删除该串口失败，请检查是否占用！"));
    // The refusal is a window's box, so it carries the platform's default caption and not the
    // application's name.
    QCOMPARE(m_window.boxes[0].caption, PlatformDefaultCaption());
    QCOMPARE(g_portTable.Count(), 1);
    QCOMPARE(g_portTable.Head()->running, 1);
    QVERIFY(!Reaped(bridge));
    QVERIFY(m_window.Frame()->PortLog().Buffer().isEmpty());
    // The port is free from here on, so the same command must now succeed, without a second box.
    close(fd);

    m_window.SelectRow(0);
    m_window.Frame()->OnCmdMsg(res::ID_DELETE_PORT);
    QCOMPARE(m_window.boxes.size(), 1);
    QCOMPARE(g_portTable.Count(), 0);
    // Not only ended but collected too, so no zombie process remains.
    QVERIFY(Reaped(bridge));
    QCOMPARE(m_window.List()->GetItemCount(), 0);
}

void PortListTest::stoppingAPortWithoutABridgeOnlyRefills()
{
    m_window.AddPort("COM5", "127.0.0.1", "4001");
    m_window.Frame()->View()->ShowPortList();
    m_window.SelectRow(0);
    m_window.Frame()->View()->OnCmdMsg(res::ID_STOP_BRIDGE);
    // The refill drops the selection, so the mark of -1 shows that the list was filled again
    // although there was nothing to stop.
    QCOMPARE(m_window.List()->GetSelectionMark(), -1);
    QCOMPARE(m_window.Column(7), QStringList({"未开启"}));
}

void PortListTest::monitorFailureBoxNeverStacks()
{
    for (const char* name : {"COM5", "COM6"}) {
        m_window.AddPort(name, "127.0.0.1", std::to_string(m_refused.Port()));
    }
    m_window.Frame()->View()->ShowPortList();
    StartRow(0);
    StartRow(1);
    QCOMPARE(m_window.Column(7), QStringList({"已开启", "已开启"}));
    // The pids are noted before the tick that marks the entries as not started.
    std::vector<pid_t> bridges;
    for (const VirtualPortEntry* e = g_portTable.Head(); e; e = e->next) {
        bridges.push_back(e->processId);
    }

    TempDir unreadable;
    // The monitor looks here in place of /proc, so its reading of the processes fails and it
    // reports with a box.
    SetMonitorProcessDirectory(unreadable.File("proc"));
    // While the box is open the timer goes on; a tick then must not open another one.
    SetMessageBoxHandler([this](const MessageBoxRequest& r) {
        m_window.boxes << r;
        m_window.Frame()->View()->OnStatusTimer();
    });
    m_window.Frame()->View()->OnStatusTimer();
    // Both settings are put back before the first check, since a failing QCOMPARE leaves the
    // function and later tests would inherit them. The handler goes back to plain recording; an
    // empty function would bring the modal box back.
    SetMonitorProcessDirectory("/proc");
    SetMessageBoxHandler([this](const MessageBoxRequest& r) { m_window.boxes << r; });

    QCOMPARE(m_window.boxes.size(), 1);
    QCOMPARE(m_window.boxes[0].text, QStringLiteral("CreateToolhelp32Snapshot 调用失败"));
    // The monitor's box carries the application's name, unlike the refusal to delete a port.
    QCOMPARE(m_window.boxes[0].caption, ApplicationCaption());
    QCOMPARE(m_window.Column(7), QStringList({"未开启", "未开启"}));
    // Marked not started, so not left running unseen.
    for (const pid_t pid : bridges) {
        QVERIFY(Reaped(pid));
    }
}

// Makes a main with a QApplication, which the widgets need. The .moc include after it is needed
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(PortListTest)
#include "PortListTest.moc"
