// The window sees the pair daemon die (a pidfd, no polling), says so in the port log,
// starts it again and shows the ports as they are; an application's port keeps working.
#include "app/CMainFrame.h"
#include "app/CPELRINView.h"
#include "app/MessageLog.h"
#include "controls/ListCtrl.h"
#include "core/UniqueFd.h"
#include "tests/support/BusSession.h"
#include "tests/vports/ui/PortWindowFixture.h"
#include "vports/ui/DaemonWatch.h"

#include <QElapsedTimer>
#include <QTest>
#include <dirent.h>
#include <fstream>
#include <unistd.h>

namespace {

// Whether this process holds a pidfd of pid: the window's watch.
bool WatchedByUs(pid_t pid)
{
    DIR* fds = opendir("/proc/self/fdinfo");
    bool found = false;
    while (const dirent* entry = fds ? readdir(fds) : nullptr) {
        std::ifstream info(std::string("/proc/self/fdinfo/") + entry->d_name);
        std::string line;
        bool pidfd = false;
        while (std::getline(info, line)) {
            pidfd = pidfd || line.starts_with("Pid:");
            found = found || (pidfd && line == "Pid:\t" + std::to_string(pid));
        }
    }
    if (fds) {
        closedir(fds);
    }
    return found;
}

} // namespace

class DaemonRestartTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void aKilledDaemonIsSeenToldAndStartedAgain();
    void aDaemonThatCannotStartIsToldOnceAndTriedLater();

private:
    BusSession* m_bus = nullptr;
    PortWindowFixture m_window;
};

void DaemonRestartTest::initTestCase()
{
    m_bus = new BusSession;
    QVERIFY(m_bus->StartDaemon());
    QVERIFY(m_window.Start());
}

void DaemonRestartTest::cleanupTestCase()
{
    m_window.Finish();
    delete m_bus;
}

void DaemonRestartTest::aKilledDaemonIsSeenToldAndStartedAgain()
{
    m_window.AddPort("COM5", "", "5000");
    CPELRINView* view = m_window.Frame()->View();
    view->ShowPortList();
    const pid_t first = m_bus->DaemonPid();
    QVERIFY(first > 0);
    view->OnStatusTimer();
    QVERIFY(WatchedByUs(first));

    UniqueFd application(OpenPort(m_bus->PortPath("COM5")));
    UniqueFd bridge(OpenPort(m_bus->PortPath("CON5")));
    QVERIFY(application.Valid() && bridge.Valid());
    const MessageLog& log = m_window.Frame()->PortLog();
    QElapsedTimer sinceKill;
    QVERIFY(m_bus->StopDaemon(SIGKILL));
    sinceKill.start();

    QTRY_VERIFY_WITH_TIMEOUT(
        log.Buffer().contains(QStringLiteral("虚拟串口驱动意外退出，正在重新启动")), 20000);
    const qint64 seenMs = sinceKill.elapsed();
    QTRY_VERIFY_WITH_TIMEOUT(log.Buffer().contains(QStringLiteral("虚拟串口驱动已重新启动")),
                             20000);
    const pid_t second = m_bus->DaemonPid();
    QVERIFY(second > 0 && second != first);
    QVERIFY(WatchedByUs(second));

    // The pair came back as it was: the application's own descriptor works on.
    QCOMPARE(WriteAndRead(application.Get(), "after", bridge.Get(), 5), std::string("after"));
    UniqueFd reopened(OpenPort(m_bus->PortPath("COM5")));
    QVERIFY(reopened.Valid());
    qInfo("the window saw the end after %lld ms; COM5 relayed again after %lld ms", seenMs,
          sinceKill.elapsed());
    QCOMPARE(m_window.Column(1), QStringList({"COM5"}));
    QCOMPARE(m_window.Column(7), QStringList({"未开启"}));
}

void DaemonRestartTest::aDaemonThatCannotStartIsToldOnceAndTriedLater()
{
    // A port directory that is a file: no daemon can serve it.
    const std::string file = m_bus->Root() + "/not-a-folder";
    QVERIFY(std::ofstream(file).good());
    setenv("VCOM_DIR", file.c_str(), 1);
    MessageLog& log = m_window.Frame()->PortLog();
    log.Clear();
    {
        DaemonWatch watch(*m_window.Frame(), [] {});
        watch.Ensure();
        watch.Ensure(); // too soon: not tried again, not told again
    }
    setenv("VCOM_DIR", m_bus->VcomDir().c_str(), 1);
    QCOMPARE(log.Buffer().count(QStringLiteral("虚拟串口驱动无法启动：")), 1);
}

QTEST_MAIN(DaemonRestartTest)
#include "DaemonRestartTest.moc"
