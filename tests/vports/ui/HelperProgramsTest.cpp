// The helper programs the port commands start, seen from a program that has them beside
// it (the installer stand-in) or not at all. Which case this build is, the test's own
// folder tells: PELRIN_INSTALLER_EXPECTED says whether vsbsetup lies beside it.
#include "app/CMainFrame.h"
#include "app/CPELRINView.h"
#include "controls/ListCtrl.h"
#include "core/AtomicFile.h"
#include "core/ProgramLocator.h"
#include "resources/ResourceIds.h"
#include "tests/support/TempDir.h"
#include "tests/vports/ui/PortWindowFixture.h"
#include "vports/PortTable.h"

#include <QTest>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <sys/wait.h>

namespace {

// True when the pid is no longer a child to wait for. With WNOHANG, waitpid gives 0 for a child
// still running and the pid for an ended one, which that call itself collects; both count as
// false. Only -1 with ECHILD is true.
bool Reaped(pid_t pid)
{
    return waitpid(pid, nullptr, WNOHANG) < 0 && errno == ECHILD;
}

// Only the variable's presence counts; an empty value also means yes.
bool InstallerExpected()
{
    return std::getenv("PELRIN_INSTALLER_EXPECTED") != nullptr;
}

} // namespace

// One source serves two builds: each of the installer tests skips itself in the build it does not
// fit, while the bridge test runs in both.
class HelperProgramsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void installerThatCannotStartIsReported();
    void bridgeThatCannotStartLeavesThePortNotStartedWithItsReason();
    void eachInstallCommandStartsAnInstallerThatIsReaped();

private:
    PortWindowFixture m_window;
    TempDir m_logDir;
};

void HelperProgramsTest::initTestCase()
{
    // Set before any command runs, since a started installer finds its log file through the
    // inherited environment.
    setenv("PELRIN_TEST_INSTALLER_LOG", m_logDir.File("installs").c_str(), 1);
    QVERIFY(m_window.Start());
    // Nothing of the build's bin/ may be reachable, or the test would prove nothing.
    QVERIFY(locate::Program("com2tcp").empty());
    // Ties the variable to what really lies beside the program, so a wrong setting fails here and
    // does not just skip the wrong test.
    QCOMPARE(locate::Program("vsbsetup").empty(), !InstallerExpected());
}

// Boxes and log are emptied between tests, the port table is not; a test that inserts an entry
// clears the table itself.
void HelperProgramsTest::init()
{
    m_window.boxes.clear();
    m_window.Frame()->OnClearLog();
}

void HelperProgramsTest::cleanupTestCase()
{
    m_window.Finish();
}

void HelperProgramsTest::installerThatCannotStartIsReported()
{
    if (InstallerExpected()) {
        QSKIP("the installer lies beside this build of the test");
    }
    m_window.Frame()->OnCmdMsg(res::ID_INSTALL_DRIVER);
    QCOMPARE(m_window.boxes.size(), 1);
    QCOMPARE(m_window.boxes[0].text, QStringLiteral("驱动安装失败！"));
    QCOMPARE(m_window.boxes[0].caption, PlatformDefaultCaption());
    QCOMPARE(m_window.boxes[0].owner, m_window.Frame());
    // This failure is told by the box alone.
    QVERIFY(m_window.Frame()->PortLog().Buffer().isEmpty());
}

void HelperProgramsTest::bridgeThatCannotStartLeavesThePortNotStartedWithItsReason()
{
    // Filled by hand as a client port: the local fields hold the text "NULL", the remote ones the
    // peer. No pair daemon runs in this test.
    auto entry = std::make_unique<VirtualPortEntry>();
    std::strcpy(entry->portName, "COM5");
    std::strcpy(entry->localAddress, "NULL");
    std::strcpy(entry->localPortText, "NULL");
    std::strcpy(entry->remoteAddress, "127.0.0.1");
    std::strcpy(entry->remotePortText, "4001");
    // The table takes ownership and the local pointer is empty afterwards, so the checks below go
    // through Head().
    g_portTable.InsertPortEntry(std::move(entry));
    m_window.Frame()->View()->ShowPortList();
    m_window.SelectRow(0);
    m_window.Frame()->View()->OnCmdMsg(res::ID_START_BRIDGE);
    QCOMPARE(m_window.Column(7), QStringList({"未开启"}));
    QCOMPARE(g_portTable.Head()->running, 0);
    QCOMPARE(g_portTable.Head()->process, -1);
    // Unlike the installer's failure, this one opens no box; the reason goes to the port log and
    // the state cell's tooltip.
    QVERIFY(m_window.boxes.isEmpty());
    const QString log = m_window.Frame()->PortLog().Buffer();
    QVERIFY2(log.contains(QStringLiteral("COM5：桥接程序无法启动：com2tcp not found")),
             qPrintable(log));
    QVERIFY(m_window.List()->item(0, 7)->toolTip().contains(QStringLiteral("com2tcp not found")));
    g_portTable.Clear();
}

void HelperProgramsTest::eachInstallCommandStartsAnInstallerThatIsReaped()
{
    if (!InstallerExpected()) {
        QSKIP("no installer beside this build of the test");
    }
    m_window.Frame()->OnCmdMsg(res::ID_INSTALL_DRIVER);
    m_window.Frame()->OnCmdMsg(res::ID_INSTALL_DRIVER);
    QVERIFY(m_window.boxes.isEmpty());
    // Each installer writes "<pid> <argc>" and ends; nobody waits, the reaper collects.
    std::vector<pid_t> pids;
    // The lambda runs anew at each poll, so it empties pids first, and a log not yet there just
    // means another try. "4711 1" and "4712 1" give two pids; an argc other than 1, meaning extra
    // arguments, keeps it false until the timeout.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            std::string log;
            pids.clear();
            if (!ReadWholeFile(m_logDir.File("installs"), log)) {
                return false;
            }
            std::istringstream lines(log);
            for (long pid = 0, argc = 0; lines >> pid >> argc;) {
                if (argc != 1) {
                    return false;
                }
                pids.push_back(static_cast<pid_t>(pid));
            }
            return pids.size() == 2;
        }(),
        10000);
    QVERIFY(pids[0] != pids[1]);
    // An installer writes its line before it exits, so its collection can come later than the
    // line; hence the polling.
    QTRY_VERIFY_WITH_TIMEOUT(Reaped(pids[0]) && Reaped(pids[1]), 10000);
}

QTEST_MAIN(HelperProgramsTest)
#include "HelperProgramsTest.moc"
