// A port whose bridge runs elsewhere (the bridge service, or a com2tcp someone started by
// hand) shows as started, and the window neither starts a second bridge nor ends one that
// is not its own, nor deletes its port: it says who runs it.
#include "app/CMainFrame.h"
#include "app/CPELRINView.h"
#include "controls/ListCtrl.h"
#include "protocols/locks/BridgeLock.h"
#include "resources/ResourceIds.h"
#include "tests/support/BusSession.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Com2tcpRunner.h"
#include "tests/support/HeldPort.h"
#include "tests/vports/ui/PortWindowFixture.h"
#include "vports/PortTable.h"
#include "vports/VirtualPairDriver.h"

#include <QTest>
#include <unistd.h>

class ForeignBridgeTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void serviceBridgeShowsStartedAndStartAndStopNameTheService();
    void bridgeStartedByHandIsNamedByItsProcessAndKeepsRunning();

private:
    // One look of the monitor, then the state column of the port's row.
    QString StateAfterTick();
    void Command(int id);

    BusSession* m_bus = nullptr;
    PortWindowFixture m_window;
    const HeldTcpPort m_refused; // the bridge's peer, where nobody listens
};

void ForeignBridgeTest::initTestCase()
{
    m_bus = new BusSession;
    QVERIFY(m_bus->StartDaemon());
    QVERIFY(m_window.Start());
}

void ForeignBridgeTest::cleanupTestCase()
{
    m_window.Finish();
    delete m_bus;
}

void ForeignBridgeTest::init()
{
    m_window.Reset();
    m_window.AddPort("COM5", "127.0.0.1", std::to_string(m_refused.Port()));
    m_window.Frame()->View()->ShowPortList();
}

QString ForeignBridgeTest::StateAfterTick()
{
    m_window.Frame()->View()->OnStatusTimer();
    return m_window.List()->GetItemText(0, 7);
}

void ForeignBridgeTest::Command(int id)
{
    m_window.SelectRow(0);
    m_window.Frame()->View()->OnCmdMsg(id);
}

void ForeignBridgeTest::serviceBridgeShowsStartedAndStartAndStopNameTheService()
{
    const VirtualPortEntry* entry = g_portTable.FindPortEntry("COM5");
    QCOMPARE(StateAfterTick(), QStringLiteral("未开启"));
    {
        // The lock as the service's bridge holds it: this process, in the service's name.
        BridgeLock service;
        std::string error;
        QVERIFY2(service.Take(m_bus->VcomDir() + "/.bridges/CON5.lock",
                              {getpid(), "pelrin-bridge@COM5.service"}, nullptr, &error),
                 error.c_str());
        QCOMPARE(StateAfterTick(), QStringLiteral("已开启"));

        Command(res::ID_START_BRIDGE);
        QCOMPARE(m_window.boxes.size(), 1);
        QCOMPARE(m_window.boxes[0].text,
                 QStringLiteral(
                     "COM5 的桥接已由服务 pelrin-bridge@COM5.service 运行，不能再开启一次。"));
        QCOMPARE(entry->running, 0);
        QCOMPARE(entry->process, -1);

        Command(res::ID_STOP_BRIDGE);
        QCOMPARE(m_window.boxes.size(), 2);
        QVERIFY2(m_window.boxes[1].text.contains(
                     QStringLiteral("由服务 pelrin-bridge@COM5.service 运行，本程序不能关闭")),
                 qPrintable(m_window.boxes[1].text));
        QCOMPARE(m_window.List()->GetItemText(0, 7), QStringLiteral("已开启"));

        // Nor is the port deleted under the service: the pair and the entry stay.
        Command(res::ID_DELETE_PORT);
        QCOMPARE(m_window.boxes.size(), 3);
        QCOMPARE(
            m_window.boxes[2].text,
            QStringLiteral("COM5 的桥接由服务 pelrin-bridge@COM5.service 运行，不能删除该串口。"
                           "请用“pelrinctl service disable COM5”关闭该服务。"));
        QVERIFY(VirtualPortExists("COM5"));
        QCOMPARE(g_portTable.FindPortEntry("COM5"), entry);
    }
    // The service has gone: the port is free, and the window's own start works again.
    QCOMPARE(StateAfterTick(), QStringLiteral("未开启"));
    Command(res::ID_START_BRIDGE);
    QCOMPARE(m_window.boxes.size(), 3);
    QCOMPARE(entry->running, 1);
    QCOMPARE(m_window.List()->GetItemText(0, 7), QStringLiteral("已开启"));
}

void ForeignBridgeTest::bridgeStartedByHandIsNamedByItsProcessAndKeepsRunning()
{
    ChildProcess byHand;
    QVERIFY(StartCom2tcp(byHand, {m_bus->PortPath("CON5"), "0"}, "listening"));
    QCOMPARE(StateAfterTick(), QStringLiteral("已开启"));

    Command(res::ID_STOP_BRIDGE);
    QCOMPARE(m_window.boxes.size(), 1);
    QCOMPARE(m_window.boxes[0].text,
             QStringLiteral("COM5 的桥接由进程 %1 运行，本程序不能关闭。").arg(byHand.Pid()));
    QVERIFY(byHand.Running());

    QCOMPARE(byHand.Stop(SIGKILL) >= 0, true);
    QCOMPARE(StateAfterTick(), QStringLiteral("未开启"));
}

QTEST_MAIN(ForeignBridgeTest)
#include "ForeignBridgeTest.moc"
