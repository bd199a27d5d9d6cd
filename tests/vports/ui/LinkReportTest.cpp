// What the window tells about the ports' links, with the real pair daemon, bridge and an
// echo peer that comes, goes and comes back: the port log's lines, the rows' tooltips,
// the ports' log files.
#include "app/CMainFrame.h"
#include "app/CPELRINView.h"
#include "controls/CCoolTabCtrl.h"
#include "controls/ListCtrl.h"
#include "core/AtomicFile.h"
#include "resources/ResourceIds.h"
#include "tests/support/BusSession.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Com2tcpRunner.h"
#include "tests/support/HeldPort.h"
#include "tests/support/TempDir.h"
#include "tests/vports/ui/PortWindowFixture.h"
#include "vports/PortTable.h"

#include <QAccessible>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>
#include <QToolTip>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr int TimeoutMs = 60000;

// An echo peer that serves one connection on the port.
bool StartPeer(ChildProcess& peer, int port)
{
    return peer.Start({"/usr/bin/socat",
                       "TCP-LISTEN:" + std::to_string(port) + ",bind=127.0.0.1,reuseaddr", "PIPE"});
}

} // namespace

class LinkReportTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void clientLinkIsToldDownUpLostAndBack();
    void serverLinkTellsItsPortTheClientAndItsClose();
    void bridgeThatCannotOpenItsDeviceLeavesItsReason();
    void fifoAtThePortsLogFileIsRefusedOnceAndTheWindowGoesOn();

private:
    void Start(const char* name);
    int RowOf(const char* name) const;
    QString ToolTip(const char* name) const;
    QString Log() const;
    // How many log lines hold the text.
    int LogLines(const QString& text) const;

    BusSession* m_bus = nullptr;
    PortWindowFixture m_window;
};

void LinkReportTest::initTestCase()
{
    m_bus = new BusSession;
    QVERIFY(m_bus->StartDaemon());
    QVERIFY(m_window.Start());
}

void LinkReportTest::cleanupTestCase()
{
    m_window.Finish();
    delete m_bus;
}

void LinkReportTest::Start(const char* name)
{
    m_window.Frame()->View()->ShowPortList();
    m_window.SelectRow(RowOf(name));
    m_window.Frame()->View()->OnCmdMsg(res::ID_START_BRIDGE);
    QCOMPARE(m_window.List()->GetItemText(RowOf(name), 7), QStringLiteral("已开启"));
}

int LinkReportTest::RowOf(const char* name) const
{
    return m_window.Column(1).indexOf(QString::fromLatin1(name));
}

QString LinkReportTest::ToolTip(const char* name) const
{
    const int row = RowOf(name);
    return row < 0 ? QString() : m_window.List()->item(row, 7)->toolTip();
}

QString LinkReportTest::Log() const
{
    return m_window.Frame()->PortLog().Buffer();
}

int LinkReportTest::LogLines(const QString& text) const
{
    return static_cast<int>(Log().split(QStringLiteral("\r\n")).filter(text).size());
}

void LinkReportTest::clientLinkIsToldDownUpLostAndBack()
{
    const HeldTcpPort held;
    const int port = held.Port();
    const QString peer = QStringLiteral("127.0.0.1:%1").arg(port);
    QVERIFY(m_window.AddPort("COM5", "127.0.0.1", std::to_string(port)));
    Start("COM5");

    // Nobody listens: one failure line, then quiet while the bridge retries for 10 s
    // (its back-off reaches 2 s, so nine retries take longer than that).
    const QString failed = QStringLiteral("COM5：连接失败 %1：连接被拒绝").arg(peer);
    QTRY_COMPARE_WITH_TIMEOUT(LogLines(failed), 1, TimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(ToolTip("COM5").contains(QStringLiteral("已失败 9 次")), TimeoutMs);
    QCOMPARE(LogLines(QStringLiteral("连接失败")), 1);
    // The failures of a series are not reconnections; the error says when it came.
    QVERIFY(ToolTip("COM5").contains(QStringLiteral("首次连接后又连通 0 次")));
    const QRegularExpression lastError(
        QStringLiteral("最近错误（\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d）：连接被拒绝"));
    QVERIFY2(ToolTip("COM5").contains(lastError), qPrintable(ToolTip("COM5")));

    auto echo = std::make_unique<ChildProcess>();
    QVERIFY(StartPeer(*echo, port));
    const QRegularExpression connected(
        QStringLiteral("COM5：已连接 %1（重试 (\\d+) 次）").arg(QRegularExpression::escape(peer)));
    QTRY_VERIFY_WITH_TIMEOUT(Log().contains(connected), TimeoutMs);
    QVERIFY(connected.match(Log()).captured(1).toInt() >= 9);
    QTRY_VERIFY(ToolTip("COM5").contains(QStringLiteral("连接状态：已连接")));
    QVERIFY(ToolTip("COM5").contains(QStringLiteral("对端：%1").arg(peer)));

    // Every byte the application sends comes back; both ways are counted exactly.
    const int com5 = OpenPort(m_bus->PortPath("COM5"));
    QVERIFY(com5 >= 0);
    std::string sent(30000, '\0');
    for (std::size_t i = 0; i < sent.size(); ++i) {
        sent[i] = static_cast<char>(i * 7 + 1); // 0xFF among them, doubled on the wire
    }
    QCOMPARE(WriteAndRead(com5, sent, com5, sent.size()), sent);
    QTRY_VERIFY_WITH_TIMEOUT(ToolTip("COM5").contains(QStringLiteral("来自设备：30000 字节")),
                             TimeoutMs);
    QVERIFY(ToolTip("COM5").contains(QStringLiteral("发往设备：30000 字节")));
    QVERIFY(ToolTip("COM5").contains(QStringLiteral("首次连接后又连通 0 次")));

    echo.reset(); // the peer goes away
    QTRY_COMPARE_WITH_TIMEOUT(LogLines(QStringLiteral("COM5：断开 %1：").arg(peer)), 1, TimeoutMs);

    echo = std::make_unique<ChildProcess>();
    QVERIFY(StartPeer(*echo, port));
    QTRY_COMPARE_WITH_TIMEOUT(LogLines(QStringLiteral("COM5：已连接 %1（重试 ").arg(peer)), 2,
                              TimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(ToolTip("COM5").contains(QStringLiteral("首次连接后又连通 1 次")),
                             TimeoutMs);
    QCOMPARE(WriteAndRead(com5, "again", com5, 5), std::string("again"));
    close(com5);

    // The port's own file holds the same lines, stamped.
    std::string file;
    QVERIFY(ReadWholeFile(m_window.Dir().File("state/pelrin/COM5.log"), file));
    const QString text = QString::fromStdString(file);
    QVERIFY2(text.contains(failed) && text.contains(QStringLiteral("COM5：断开")),
             qPrintable(text));
    QCOMPARE(text.count(QStringLiteral("COM5：已连接")), 2);

    // Stopped by the user: told once, and the tooltip keeps the last figures.
    m_window.SelectRow(RowOf("COM5"));
    m_window.Frame()->View()->OnCmdMsg(res::ID_STOP_BRIDGE);
    QCOMPARE(LogLines(QStringLiteral("COM5：服务已关闭")), 1);
    QVERIFY(ToolTip("COM5").contains(QStringLiteral("连接状态：未开启")));
    QVERIFY(ToolTip("COM5").contains(QStringLiteral("发往设备：30005 字节")));

    if (const char* shots = std::getenv("PELRIN_SCREENSHOT_DIR")) {
        m_window.Frame()->LogTabs()->ActivatePage(1);
        m_window.Frame()->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.Frame()));
        const QString folder = QString::fromLocal8Bit(shots);
        QVERIFY(m_window.Frame()->grab().save(folder + "/port-link-log.png"));
        // The row's tooltip, as the mouse shows it.
        ListCtrl* list = m_window.List();
        const QRect cell = list->visualItemRect(list->item(RowOf("COM5"), 1));
        QToolTip::showText(list->viewport()->mapToGlobal(cell.center()), ToolTip("COM5"),
                           list->viewport());
        QTRY_VERIFY(QToolTip::isVisible());
        QTest::qWait(300); // a picture for people: let the tooltip finish fading in
        const QRect frame = m_window.Frame()->frameGeometry();
        QVERIFY(m_window.Frame()
                    ->screen()
                    ->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height())
                    .save(folder + "/port-link-tooltip.png"));
    }
}

void LinkReportTest::serverLinkTellsItsPortTheClientAndItsClose()
{
    // Port 0: the bridge takes a free port and the log says which.
    QVERIFY(m_window.AddPort("COM12", "", "0"));
    Start("COM12");
    const QRegularExpression listening(QStringLiteral("COM12：正在监听端口 (\\d+)"));
    QTRY_VERIFY_WITH_TIMEOUT(Log().contains(listening), TimeoutMs);
    const int port = listening.match(Log()).captured(1).toInt();
    QVERIFY(port > 0);
    QTRY_VERIFY(ToolTip("COM12").contains(QStringLiteral("等待客户端连接")));

    const int client = ConnectLoopback(port);
    QVERIFY(client >= 0);
    QTRY_COMPARE_WITH_TIMEOUT(LogLines(QStringLiteral("（客户端）")), 1, TimeoutMs);
    QVERIFY(
        Log().contains(QRegularExpression(QStringLiteral("COM12：已连接 127\\.0\\.0\\.1:\\d+"))));

    // A second client is told of while it waits, and served once the first leaves.
    const int second = ConnectLoopback(port);
    QVERIFY(second >= 0);
    QTRY_COMPARE_WITH_TIMEOUT(LogLines(QStringLiteral("正在等待：同一时间只服务一个客户端")), 1,
                              TimeoutMs);
    QCOMPARE(LogLines(QStringLiteral("（客户端）")), 1);
    close(client);
    QTRY_COMPARE_WITH_TIMEOUT(LogLines(QStringLiteral("COM12：断开 127.0.0.1:")), 1, TimeoutMs);
    QVERIFY(Log().contains(QStringLiteral("对方已关闭连接")));
    QTRY_COMPARE_WITH_TIMEOUT(LogLines(QStringLiteral("（客户端）")), 2, TimeoutMs);
    QTRY_VERIFY(ToolTip("COM12").contains(QStringLiteral("连接状态：已连接")));

    // Without a mouse: the row's cells describe the link as the tooltip does, and
    // Alt+Return on the list shows it.
    ListCtrl* list = m_window.List();
    const int row = RowOf("COM12");
    const QModelIndex cell = list->model()->index(row, 1);
    QAccessibleTableInterface* table =
        QAccessible::queryAccessibleInterface(list)->tableInterface();
    QVERIFY(table);
    QCOMPARE(table->cellAt(row, 1)->text(QAccessible::Description), ToolTip("COM12"));
    QCOMPARE(cell.data(Qt::AccessibleDescriptionRole).toString(), ToolTip("COM12"));
    m_window.boxes.clear();
    m_window.SelectRow(row);
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Return, Qt::AltModifier);
    QCOMPARE(m_window.boxes.size(), 1);
    QCOMPARE(m_window.boxes[0].caption, QStringLiteral("COM12 的连接"));
    QCOMPARE(m_window.boxes[0].text, ToolTip("COM12"));
    close(second);
    QTRY_COMPARE_WITH_TIMEOUT(LogLines(QStringLiteral("COM12：断开 127.0.0.1:")), 2, TimeoutMs);
    QTRY_VERIFY(ToolTip("COM12").contains(QStringLiteral("等待客户端连接")));
}

void LinkReportTest::bridgeThatCannotOpenItsDeviceLeavesItsReason()
{
    // A port whose pair is gone: the bridge cannot open CON9 and ends at once.
    auto entry = std::make_unique<VirtualPortEntry>();
    std::strcpy(entry->portName, "COM9");
    std::strcpy(entry->localAddress, "NULL");
    std::strcpy(entry->localPortText, "NULL");
    std::strcpy(entry->remoteAddress, "127.0.0.1");
    std::strcpy(entry->remotePortText, "4001");
    g_portTable.InsertPortEntry(std::move(entry));
    Start("COM9");
    // The monitor finds it ended; the log says why, from what the bridge said.
    QTRY_COMPARE_WITH_TIMEOUT(m_window.List()->GetItemText(RowOf("COM9"), 7),
                              QStringLiteral("未开启"), TimeoutMs);
    const QString why = QStringLiteral("COM9：桥接程序已退出：无法打开 %1：没有那个文件或目录")
                            .arg(QString::fromStdString(m_bus->PortPath("CON9")));
    QTRY_COMPARE_WITH_TIMEOUT(LogLines(why), 1, TimeoutMs);
    QCOMPARE(LogLines(QStringLiteral("COM9：")), 1);
    QVERIFY(ToolTip("COM9").contains(QStringLiteral("）：无法打开")));
}

namespace {

// Opens the FIFO for reading if the test is still running at the deadline, and removes
// it: a window blocked in opening it for writing is let go, and later lines find no FIFO,
// so the test fails instead of hanging.
class FifoRescue
{
public:
    explicit FifoRescue(std::string path)
        : m_thread([this, path = std::move(path)] {
              std::unique_lock lock(m_mutex);
              if (!m_done.wait_for(lock, std::chrono::milliseconds(TimeoutMs),
                                   [this] { return m_finished; })) {
                  m_reader = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
                  unlink(path.c_str());
              }
          })
    {}
    ~FifoRescue()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_finished = true;
        }
        m_done.notify_one();
        m_thread.join();
        if (m_reader >= 0) {
            close(m_reader);
        }
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_finished = false;
    int m_reader = -1;
    std::thread m_thread;
};

} // namespace

void LinkReportTest::fifoAtThePortsLogFileIsRefusedOnceAndTheWindowGoesOn()
{
    const std::string fifo = m_window.Dir().File("state/pelrin/COM6.log");
    QVERIFY(mkdir(m_window.Dir().File("state").c_str(), 0700) == 0 || errno == EEXIST);
    QVERIFY(mkdir(m_window.Dir().File("state/pelrin").c_str(), 0700) == 0 || errno == EEXIST);
    QCOMPARE(mkfifo(fifo.c_str(), 0600), 0);
    const FifoRescue rescue(fifo);

    // Nobody listens: the failure line is the port's first, and the file is refused.
    const HeldTcpPort held;
    QVERIFY(m_window.AddPort("COM6", "127.0.0.1", std::to_string(held.Port())));
    Start("COM6");
    const QString refused =
        QStringLiteral("COM6：日志文件无法写入，此后的消息只记在这里：%1：不是普通文件")
            .arg(QString::fromStdString(fifo));
    QTRY_COMPARE_WITH_TIMEOUT(LogLines(refused), 1, TimeoutMs);
    QCOMPARE(LogLines(QStringLiteral("COM6：连接失败")), 1);

    // The window goes on, and says it once.
    m_window.SelectRow(RowOf("COM6"));
    m_window.Frame()->View()->OnCmdMsg(res::ID_STOP_BRIDGE);
    QCOMPARE(LogLines(QStringLiteral("COM6：服务已关闭")), 1);
    QCOMPARE(LogLines(QStringLiteral("COM6：日志文件无法写入")), 1);
    struct stat st
    {
    };
    QCOMPARE(lstat(fifo.c_str(), &st), 0);
    QVERIFY(S_ISFIFO(st.st_mode));
}

QTEST_MAIN(LinkReportTest)
#include "LinkReportTest.moc"
