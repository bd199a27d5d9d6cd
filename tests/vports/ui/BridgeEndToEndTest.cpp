// The whole road with the real programs: a device found by the search, a port created
// for it in the dialog, its bridge started from the context menu, a serial program
// talking to the device through it; the monitor, stopping, a server port, shutdown.
#include "app/CMainFrame.h"
#include "app/CPELRINApp.h"
#include "app/CPELRINView.h"
#include "controls/ListCtrl.h"
#include "controls/MenuBuilder.h"
#include "devices/DeviceRecords.h"
#include "platform/setting/setting.h"
#include "resources/ResourceIds.h"
#include "tests/support/BusSession.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/ConvsimProcess.h"
#include "tests/support/HeldPort.h"
#include "tests/vports/ui/PortWindowFixture.h"
#include "vports/BridgeLink.h"
#include "vports/PortOptions.h"
#include "vports/PortTable.h"
#include "vports/VComFile.h"
#include "vports/ui/CAddPortDlg.h"
#include "vports/ui/LinkTexts.h"

#include <QApplication>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// True once the pid is no longer a child of this process, that is, it has ended and its exit
// status was collected. A running child gives 0 and so false. A zombie also gives false, but this
// very call collects it, so a second call would answer true: ask once, not in a retry loop.
bool Reaped(pid_t pid)
{
    return waitpid(pid, nullptr, WNOHANG) < 0 && errno == ECHILD;
}

std::vector<std::string> Argv(pid_t pid)
{
    // The kernel separates the arguments here with NUL bytes, so an argument with spaces stays
    // whole. For a process that is gone the read yields nothing and the vector stays empty.
    std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline");
    std::vector<std::string> argv;
    for (std::string arg; std::getline(in, arg, '\0');) {
        argv.push_back(arg);
    }
    return argv;
}

// Gives 0 both for an unknown port and for one whose bridge is not running. Callers check for a
// value above 0 before using it, since kill with pid 0 would signal the test's own process group.
pid_t BridgeOf(const char* name)
{
    const VirtualPortEntry* e = g_portTable.FindPortEntry(name);
    return e && e->running ? e->processId : 0;
}

// The caller owns the returned descriptor and closes it; -1 means that nothing accepted the
// connection.
int ConnectLoopback(int port)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

} // namespace

// Qt Test runs the slots in the order declared here, and they build on each other: COM5 comes from
// the first test, COM6 from the second, and the bridge of COM12 keeps running until the last one
// counts it. A test moved or run alone lacks its ports.
class BridgeEndToEndTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void serialProgramTalksToTheDeviceThroughItsPort();
    void bridgeEndedFromOutsideShowsNotStartedOthersStay();
    void stopEndsTheBridge();
    void aLowLatencyPortsBridgeGetsTheOption();
    void serverPortListensOnItsLocalPort();
    void closingTheWindowEndsEveryBridge();

private:
    // Starts the row's bridge through the port list's context menu.
    void StartFromMenu(int row);
    // The row index, or -1 when no row has that name.
    int RowOf(const QString& name) const;
    // What the window logged about its ports' bridges.
    QString PortLog() const;

    // Made in initTestCase and deleted by hand in cleanupTestCase, so that it outlives the
    // window's work on its ports.
    BusSession* m_bus = nullptr;
    ConvsimProcess m_sim;
    PortWindowFixture m_window;
    std::string m_deviceIp;
    int m_devicePort = 0;
};

void BridgeEndToEndTest::initTestCase()
{
    m_bus = new BusSession;
    QVERIFY(m_bus->StartDaemon());
    QVERIFY(m_sim.Start(1));
    QVERIFY(m_window.Start());

    m_window.Frame()->OnCmdMsg(res::ID_SEARCH);
    // Checked straight after the command, so the search has to be complete when OnCmdMsg returns.
    QCOMPARE(g_deviceTable.count, 1);
    m_deviceIp = g_deviceTable.entries[0].ipText;
    ConverterSettings settings{};
    QCOMPARE(GetConvSetting(&g_deviceTable.entries[0], &settings, 1, 3000), 1);
    // The bridge will connect as a TCP client, so the device has to be the listening side; its
    // local port is then the bridge's remote port.
    QCOMPARE(settings.workMode, int(WorkModeTcpServer));
    m_devicePort = settings.localPort;
}

void BridgeEndToEndTest::cleanupTestCase()
{
    m_window.Finish();
    delete m_bus;
}

int BridgeEndToEndTest::RowOf(const QString& name) const
{
    return m_window.Column(1).indexOf(name);
}

QString BridgeEndToEndTest::PortLog() const
{
    return m_window.Frame()->PortLog().Buffer();
}

void BridgeEndToEndTest::StartFromMenu(int row)
{
    m_window.SelectRow(row);
    bool triggered = false;
    // Queued before the signal because the menu runs its own event loop inside the emit below; the
    // lambda fires in there, while the menu is the active popup. That also keeps the captured
    // locals alive.
    QTimer::singleShot(0, this, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        // A failed check here leaves only the lambda, so the flag tested after the emit is what
        // shows that the action was reached.
        QVERIFY(menu);
        QAction* start = FindCommandAction(menu, res::ID_START_BRIDGE);
        QVERIFY(start && start->isEnabled());
        // Triggering an action from code does not close its menu; without this the menu's loop
        // would go on and the emit would not return.
        menu->close();
        start->trigger();
        triggered = true;
    });
    emit m_window.List()->customContextMenuRequested(QPoint(5, 5));
    QVERIFY(triggered);
}

void BridgeEndToEndTest::serialProgramTalksToTheDeviceThroughItsPort()
{
    // The dialog: COM5, TCP Client, the device's row gives the remote address.
    QTimer::singleShot(0, this, [&] {
        auto* dialog = qobject_cast<CAddPortDlg*>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        auto* list = dialog->findChild<ListCtrl*>(QStringLiteral("ctl1018"));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualRect(list->model()->index(0, 2)).center());
        dialog->findChild<QComboBox*>(QStringLiteral("ctl1024"))
            ->setCurrentText(QStringLiteral("COM5"));
        // The clicked row supplies the address only, so the port read from the device's settings
        // is typed in.
        dialog->findChild<QLineEdit*>(QStringLiteral("ctl1021"))
            ->setText(QString::number(m_devicePort));
        dialog->findChild<QPushButton*>(QStringLiteral("ctl1"))->click();
    });
    m_window.Frame()->OnCmdMsg(res::ID_ADD_PORT);
    QVERIFY(m_window.boxes.isEmpty());
    QCOMPARE(m_window.Column(1), QStringList({"COM5"}));
    QCOMPARE(m_window.Column(4), QStringList({QString::fromStdString(m_deviceIp)}));

    StartFromMenu(0);
    QCOMPARE(m_window.Column(7), QStringList({"已开启"}));
    const pid_t bridge = BridgeOf("COM5");
    QVERIFY(bridge > 0);
    // The bridge opens CON5, the other end of the pair, which leaves COM5 free for the serial
    // program. Address and port after the device make it a client.
    QCOMPARE(Argv(bridge), (std::vector<std::string>{"com2tcp", "--telnet", m_bus->PortPath("CON5"),
                                                     m_deviceIp, std::to_string(m_devicePort)}));

    ChildProcess serialProgram;
    const std::string script =
        std::string(std::getenv("PELRIN_SOURCE_DIR")) + "/tests/vports/ui/serial_echo.py";
    QVERIFY(serialProgram.Start({"/usr/bin/python3", script, m_bus->PortPath("COM5")}));
    std::string line;
    QVERIFY(serialProgram.WaitForLine("echo", 60000, &line));
    QCOMPARE(QString::fromStdString(line), QStringLiteral("echo ok"));
    QTRY_VERIFY_WITH_TIMEOUT(!serialProgram.Running(), 20000);
}

void BridgeEndToEndTest::bridgeEndedFromOutsideShowsNotStartedOthersStay()
{
    m_window.AddPort("COM6", m_deviceIp, std::to_string(m_devicePort));
    m_window.Frame()->View()->ShowPortList();
    StartFromMenu(RowOf("COM6"));
    const pid_t com5 = BridgeOf("COM5");
    QVERIFY(com5 > 0 && BridgeOf("COM6") > 0);

    // Ended from outside while the device list is shown: the port list comes back.
    m_window.Frame()->View()->ShowDeviceList();
    QCOMPARE(kill(com5, SIGKILL), 0);
    // The port list has 8 columns, so the count tells which of the two lists is on view.
    QTRY_COMPARE_WITH_TIMEOUT(m_window.List()->columnCount(), 8, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(m_window.List()->GetItemText(RowOf("COM5"), 7),
                              QStringLiteral("未开启"), 5000);
    QCOMPARE(m_window.List()->GetItemText(RowOf("COM6"), 7), QStringLiteral("已开启"));
    // The window must have collected the killed child itself, not just changed the row's text.
    QVERIFY(Reaped(com5));
}

void BridgeEndToEndTest::stopEndsTheBridge()
{
    const pid_t com6 = BridgeOf("COM6");
    QVERIFY(com6 > 0);
    m_window.SelectRow(RowOf("COM6"));
    m_window.Frame()->View()->OnCmdMsg(res::ID_STOP_BRIDGE);
    // No waiting here, unlike after the kill: the stop command returns with the bridge ended,
    // collected and shown as stopped.
    QCOMPARE(m_window.List()->GetItemText(RowOf("COM6"), 7), QStringLiteral("未开启"));
    QVERIFY(Reaped(com6));
}

// Stored beside VCom.inf (pelrinctl port add --low-latency): the window passes it on.
void BridgeEndToEndTest::aLowLatencyPortsBridgeGetsTheOption()
{
    // Saved before the start, because the option reaches the bridge as a command line argument and
    // cannot affect one already running.
    QVERIFY(SavePortOptions(PortTableFileName, "COM6", {.lowLatency = true}));
    StartFromMenu(RowOf("COM6"));
    const pid_t bridge = BridgeOf("COM6");
    QVERIFY(bridge > 0);
    QCOMPARE(Argv(bridge), (std::vector<std::string>{"com2tcp", "--low-latency", "--telnet",
                                                     m_bus->PortPath("CON6"), m_deviceIp,
                                                     std::to_string(m_devicePort)}));
    m_window.SelectRow(RowOf("COM6"));
    m_window.Frame()->View()->OnCmdMsg(res::ID_STOP_BRIDGE);
    QVERIFY(Reaped(bridge));
    // Back to the defaults, as the last test starts COM6 again.
    QVERIFY(SavePortOptions(PortTableFileName, "COM6", {}));
}

void BridgeEndToEndTest::serverPortListensOnItsLocalPort()
{
    // The empty remote address makes this a server port. The "1" is only a placeholder,
    // overwritten below once a free port is known.
    VirtualPortEntry* entry = m_window.AddPort("COM12", "", "1");
    QVERIFY(entry);
    const int com12 = OpenPort(m_bus->PortPath("COM12"));
    QVERIFY(com12 >= 0);
    // Held until the bridge listens, so no socket of another test takes it meanwhile.
    const HeldTcpPort held;
    const int port = held.Port();
    QVERIFY(port > 0);
    // Changes the table's own entry, so it has to come before the list is shown and the bridge
    // started.
    std::snprintf(entry->localPortText, sizeof entry->localPortText, "%d", port);
    m_window.Frame()->View()->ShowPortList();
    StartFromMenu(RowOf("COM12"));
    const pid_t bridge = BridgeOf("COM12");
    QVERIFY(bridge > 0);
    // With no remote address the arguments end in a single number, the port to listen on.
    QCOMPARE(Argv(bridge),
             (std::vector<std::string>{"com2tcp", "--telnet", m_bus->PortPath("CON12"),
                                       std::to_string(port)}));
    // A sanitized bridge on a loaded machine takes its time to listen. Only a connection
    // made once it listens is surely the bridge's.
    const QString listening = LinkTexts::Notice(
        "COM12", {LinkNotice::Kind::Listening, {}, {}, static_cast<unsigned>(port)});
    QTRY_VERIFY2_WITH_TIMEOUT(PortLog().contains(listening), qPrintable(PortLog()), 30000);
    const int peer = ConnectLoopback(port);
    QVERIFY2(peer >= 0, qPrintable(PortLog()));
    const std::string sent = "hello COM12";
    // Goes from the network to the serial side: written to the TCP peer, read back from COM12.
    QCOMPARE(WriteAndRead(peer, sent, com12, sent.size()), sent);
    close(peer);
    close(com12);
}

void BridgeEndToEndTest::closingTheWindowEndsEveryBridge()
{
    m_window.AddPort("COM7", m_deviceIp, std::to_string(m_devicePort));
    m_window.Frame()->View()->ShowPortList();
    // COM12 is left out because its bridge still runs from the test before; COM5 and COM6 were
    // stopped earlier.
    for (const QString name : {"COM5", "COM6", "COM7"}) {
        StartFromMenu(RowOf(name));
    }
    // The pids are noted while the bridges run, as BridgeOf gives 0 for a stopped one.
    std::vector<pid_t> bridges;
    for (const char* name : {"COM5", "COM6", "COM7", "COM12"}) {
        bridges.push_back(BridgeOf(name));
        QVERIFY(bridges.back() > 0);
    }
    // Turns null when the frame is destroyed, so the wait below sees the deletion and not merely a
    // hidden window.
    QPointer<CMainFrame> frame = m_window.Frame();
    frame->close();
    QTRY_VERIFY(!frame);
    (void)m_window.App()->ExitInstance(0);
    for (const pid_t pid : bridges) {
        QVERIFY(Reaped(pid));
    }
}

QTEST_MAIN(BridgeEndToEndTest)
#include "BridgeEndToEndTest.moc"
