// The device commands of the main window against real emulated devices: convsim on
// loopback, reached through libsetting on a protocol port of this test's own. While no
// convsim runs, the library is pointed at a port where nothing answers.
#include "app/CMainFrame.h"
#include "app/CPELRINApp.h"
#include "app/CPELRINView.h"
#include "controls/ListCtrl.h"
#include "core/GbkText.h"
#include "devices/AddressText.h"
#include "devices/DeviceNameTable.h"
#include "devices/DeviceRecords.h"
#include "devices/ui/CDevInf.h"
#include "devices/ui/CPasswordDlg.h"
#include "platform/setting/setting.h"
#include "resources/ResourceIds.h"
#include "resources/ui/Fonts.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/ConvsimProcess.h"
#include "tests/support/HeldPort.h"
#include "tests/support/TempDir.h"
#include "uicommon/DesktopServices.h"
#include "uicommon/ListMode.h"
#include "uicommon/MessageBox.h"

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <cstring>
#include <functional>
#include <memory>
#include <poll.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr std::uint32_t FirstDeviceIp = 0x7F000101; // 127.0.1.1

// Runs the steps once a modal dialog of type T is up, as a user would act on it.
template <typename T> void WhenModal(std::function<void(T*)> steps)
{
    // Call this before the command that opens the dialog: the command returns only after the
    // dialog has closed, and the timer ticks inside the dialog's own event loop. What the steps
    // capture by reference must still be alive then.
    auto* timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, steps] {
        if (auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget())) {
            // Stopped before the steps run, because a click in them can handle events during a
            // device call, and another tick would run the steps a second time. The timer is still
            // emitting its signal here, so its deletion is left to the event loop.
            timer->stop();
            timer->deleteLater();
            steps(dialog);
        }
    });
    timer->start();
}

// Controls are found by object name, "ctl" followed by the number, so id 1 is "ctl1". The result
// is null when the dialog has no such child of type T.
template <typename T> T* Find(QWidget* dialog, int id)
{
    return dialog->findChild<T*>(QStringLiteral("ctl%1").arg(id));
}

void SetText(QWidget* dialog, int id, const QString& text)
{
    Find<QLineEdit>(dialog, id)->setText(text);
}

// What convsim's device number n (from 1) answers with.
QString MacTextOf(unsigned n)
{
    // The low three bytes of n fill the last three groups: n = 1000 is 0x0003E8 and gives
    // 02-50-4C-00-03-E8.
    return QString::asprintf("02-50-4C-%02X-%02X-%02X", (n >> 16) & 0xFF, (n >> 8) & 0xFF,
                             n & 0xFF);
}

// Asks the device itself, past the window, so tests can compare what it really holds. A result of
// 0 counts as no answer and only leaves a warning in the test output.
ConverterSettings ReadFromDevice(const DeviceEntry& device)
{
    ConverterSettings block{};
    if (GetConvSetting(&device, &block, 1, 2000) == 0) {
        qWarning("the device did not answer");
    }
    return block;
}

// Points the library at the protocol port.
void UseDevicePort(int port)
{
    // The final 1 lets the new value replace the old one, as the tests switch between convsim's
    // port, a SilentDevice's port and m_silent.
    setenv("PELRIN_DEVICE_PORT", std::to_string(port).c_str(), 1);
}

// A device that never answers, on a port of its own that the library is pointed at.
// When the first request arrives, it posts the probe to the window's thread: the call
// that sent it runs for its whole timeout yet, so a probe that runs while the frame
// still says so shows that the window handled events during the call.
class SilentDevice
{
public:
    explicit SilentDevice(std::function<void()> probe) : m_probe(std::move(probe))
    {
        // The port is set before the thread starts, so the environment is not changed while the
        // thread runs, and before the test sends its command, so the request arrives here.
        UseDevicePort(m_held.Port());
        m_thread = std::thread([this] {
            // Waits up to 20 seconds for a request but never reads it, so the sender gets no
            // reply. If none comes, no probe is posted and Probed returns false.
            pollfd ready{m_held.Fd(), POLLIN, 0};
            if (m_held.Port() > 0 && poll(&ready, 1, 20000) == 1) {
                // Widgets may be touched only in the window's thread. With qApp as the context and
                // a queued connection, the lambda waits there until that thread next handles
                // events, which during a call is what the tests want to see.
                QMetaObject::invokeMethod(
                    qApp,
                    [this] {
                        m_probed = true;
                        m_probe();
                    },
                    Qt::QueuedConnection);
            }
        });
    }
    // A std::thread that is destroyed while still joinable ends the program, so the thread is
    // joined even when a test returns early. With no request sent, this can take the whole 20
    // seconds of the poll.
    ~SilentDevice() { Join(); }
    SilentDevice(const SilentDevice&) = delete;
    SilentDevice& operator=(const SilentDevice&) = delete;

    // True once the probe has run; waits for the request first.
    bool Probed()
    {
        // Once the thread has ended, a probe that was going to be posted has been posted.
        // sendPostedEvents then runs one that is still waiting; such a late probe finds no call
        // running, and the tests' check of callRunning fails.
        Join();
        QCoreApplication::sendPostedEvents();
        return m_probed;
    }

private:
    void Join()
    {
        // Probed and the destructor both come here; the second time there is nothing left to join.
        if (m_thread.joinable()) {
            m_thread.join();
        }
    }

    // The socket stays open as long as the object, so requests queue up unread and are not turned
    // away as they would be at a closed port.
    HeldUdpPort m_held;
    std::function<void()> m_probe;
    // Set by the posted lambda and read by Probed, both in the window's thread, so it needs no
    // lock.
    bool m_probed = false;
    std::thread m_thread;
};

// What the window showed and did when a probe ran during a device call.
struct WindowDuringCall
{
    // The defaults are what a probe that never ran leaves behind; callRunning then stays false and
    // the test fails.
    bool callRunning = false;
    // The shape of the application's override cursor, or -1 when none is set.
    int cursor = -1;
    QString progress;
    bool commandRefused = false;
    bool cancelOffered = false;
};

} // namespace

// One application serves the tests in turn, and g_deviceTable is a global they share. So init
// empties the table, the log and the recorded boxes and links before each test or data row, and
// cleanup stops convsim after it. A test then starts devices or fills in a silent one, sends a
// menu command to the frame and compares the whole log. Commands return when their work is done,
// so answers to dialogs and probes are arranged beforehand. Two tests replace the application
// halfway to act as a new run of the program.
class DeviceCommandsTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs the private slots as tests, apart from these four, which frame the run and each
    // test, and the slots ending in _data, which supply the rows for the test of the same name.
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void searchFindsExactlyTheDevicesStarted_data();
    void searchFindsExactlyTheDevicesStarted();
    void searchWithoutDevicesLogsNone();
    void twoSearchesLogFourLines();
    void aWrongConfigurationIsToldOnceInTheLog();

    void settingsOfATcpServerDeviceAreWrittenAndReadBack();
    void cancelWritesNothing();
    void closeBoxWritesTheBlockBackUnchanged();
    void settingsThatCannotBeReadOrWrittenShowABox();
    void theWindowAnswersWhileADeviceCallRuns_data();
    void theWindowAnswersWhileADeviceCallRuns();
    void theDialogsWriteShowsItsProgress();
    void closingTheWindowDuringACallEndsItOnceTheCallReturns();
    void moreDevicesThanTheTableHoldsAreCounted();
    void viewOnlyDialogIsReadOnlyAndSendsNothing();
    void namesAreFoundAgainAfterARestartOfTheProgram();

    void passwordChangeChecksTheOldPassword();
    void passwordDialogComesBeforeTheSelection();
    void restartOfADevice();
    void webPageOpensOnlyADottedAddress_data();
    void webPageOpensOnlyADottedAddress();

private:
    // Asked of m_app each time, because tests that replace the application leave older frame
    // pointers dangling.
    CMainFrame* Frame() const { return m_app->MainFrame(); }
    void StartDevices(int count);
    void StopDevices();
    // Takes the same command route as the window, so it is refused while a device call runs.
    void Search() { Frame()->OnCmdMsg(res::ID_SEARCH); }
    void SelectRow(int row);
    // Starts one device, finds it and selects its row.
    void SelectOneDevice();
    // Lists one device where nothing answers and selects it.
    void ListSilentDevice();
    // What SilentDevice runs on the window's thread: notes what the window shows, tries
    // a command and the toolbar, and cancels as asked ("Esc", "button" or not).
    std::function<void()> Probe(WindowDuringCall& seen, const QString& cancelBy);

    // Deleted by hand in cleanupTestCase, after m_app, so the application never outlives its
    // working directory.
    TempDir* m_dir = nullptr;
    HeldUdpPort m_silent; // the port while no devices run
    std::unique_ptr<CPELRINApp> m_app;
    // Null while no convsim runs. StartDevices replaces it and StopDevices resets it.
    std::unique_ptr<ChildProcess> m_devices;
    // The message boxes asked for since init, in order; the handler records them and shows
    // nothing.
    QList<MessageBoxRequest> m_boxes;
    QList<QUrl> m_opened;
};

void DeviceCommandsTest::initTestCase()
{
    res::InstallFontSubstitutes();
    m_dir = new TempDir;
    // Relative paths lead into the temporary directory from here on. This comes before the first
    // CPELRINApp, and applications created later in the run find the same directory.
    QVERIFY(chdir(m_dir->Path().c_str()) == 0);
    QVERIFY(m_silent.Port() > 0);
    UseDevicePort(m_silent.Port());
    // Set before the application exists, so a box or link during InitInstance is already recorded
    // and the run does not stop at it.
    SetMessageBoxHandler([this](const MessageBoxRequest& box) { m_boxes << box; });
    SetOpenUrlHandler([this](const QUrl& url) {
        m_opened << url;
        return true;
    });
    m_app = std::make_unique<CPELRINApp>();
    QVERIFY(m_app->InitInstance());
}

void DeviceCommandsTest::cleanupTestCase()
{
    StopDevices();
    m_app.reset();
    delete m_dir;
}

void DeviceCommandsTest::init()
{
    // Zeroes the texts as well as the count. Tests that fill in an entry by hand rely on this:
    // webPageOpensOnlyADottedAddress copies an address without its final NUL.
    std::memset(&g_deviceTable, 0, sizeof g_deviceTable);
    // Rebuilds the list from the emptied table, so no row or selection is left over, and goes back
    // to the device list if a test had switched to the ports.
    Frame()->View()->ShowDeviceList();
    Frame()->OnClearLog();
    m_boxes.clear();
    m_opened.clear();
}

void DeviceCommandsTest::cleanup()
{
    StopDevices();
    // Comes last because a failing QVERIFY returns at once, and convsim has to be stopped either
    // way.
    QVERIFY(!QApplication::activeModalWidget());
}

void DeviceCommandsTest::StartDevices(int count)
{
    // Assigning the new object destroys the old one, so a test may call this twice in a row, as
    // twoSearchesLogFourLines does.
    m_devices = std::make_unique<ChildProcess>();
    // Convsim and each device take free ports, so tests running at once never collide.
    QVERIFY(m_devices->Start({BuiltProgram("convsim"), "--count", std::to_string(count), "--port",
                              "0", "--local-port", "0", "--reset-ms", "100"}));
    // Port 0 on the command line lets the system choose, so the real port is known only once
    // convsim reports it; 0 here means it did not get ready. A QVERIFY that fails in a helper
    // returns from the helper only, and the calling test runs on, marked as failed.
    const std::uint16_t port = WaitUntilReady(*m_devices, 20000);
    QVERIFY(port != 0);
    UseDevicePort(port);
}

void DeviceCommandsTest::StopDevices()
{
    m_devices.reset();
    // Its port is free now and may be any other test's next.
    UseDevicePort(m_silent.Port());
}

void DeviceCommandsTest::SelectRow(int row)
{
    ListCtrl* list = Frame()->View()->List();
    // The click goes to a point inside the viewport, so the row has to be scrolled into view
    // first. In a long list the centre of a hidden row lies outside, and the click would miss it.
    list->scrollToItem(list->item(row, 0));
    const QPoint centre = list->visualRect(list->model()->index(row, 1)).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, centre);
    QCOMPARE(Frame()->View()->SelectedRow(), row);
}

void DeviceCommandsTest::SelectOneDevice()
{
    StartDevices(1);
    Search();
    QCOMPARE(g_deviceTable.count, 1);
    SelectRow(0);
    // Removes the lines of the search, so a test sees only what its own command logs.
    Frame()->OnClearLog();
}

void DeviceCommandsTest::searchFindsExactlyTheDevicesStarted_data()
{
    QTest::addColumn<int>("count");
    QTest::newRow("1") << 1;
    QTest::newRow("3") << 3;
    // Fills the device table to its last entry; moreDevicesThanTheTableHoldsAreCounted goes past
    // it.
    QTest::newRow("1000") << 1000;
}

void DeviceCommandsTest::searchFindsExactlyTheDevicesStarted()
{
    QFETCH(int, count);
    StartDevices(count);
    // Starts from the other list, so the check of ListMode below proves that the search itself
    // switched to the devices.
    Frame()->View()->ShowPortList();
    Search();
    QCOMPARE(Frame()->DeviceLog().Buffer(),
             QStringLiteral("开始搜索...\r\n找到%1个设备\r\n").arg(count));
    QCOMPARE(ListMode, static_cast<int>(DeviceListMode));
    ListCtrl* list = Frame()->View()->List();
    QCOMPARE(list->GetItemCount(), count);
    QCOMPARE(list->GetItemText(count - 1, 0), QString::number(count));
    // Devices answer in their own order; each row pairs a device's address with its MAC.
    QSet<QString> macs;
    for (int row = 0; row < count; ++row) {
        const QString mac = list->GetItemText(row, 3);
        const unsigned n = mac.right(8).remove(QLatin1Char('-')).toUInt(nullptr, 16);
        QVERIFY2(n >= 1 && n <= static_cast<unsigned>(count), qPrintable(mac));
        QCOMPARE(mac, MacTextOf(n));
        QCOMPARE(list->GetItemText(row, 2),
                 QString::fromStdString(fields::FormatAddress(FirstDeviceIp + n - 1)));
        QCOMPARE(list->GetItemText(row, 1), QStringLiteral("RQN-2000"));
        macs.insert(mac);
    }
    // Equal MACs collapse in the set. With each number between 1 and count, a full set means that
    // each device is listed exactly once.
    QCOMPARE(macs.size(), count);
}

void DeviceCommandsTest::searchWithoutDevicesLogsNone()
{
    Search();
    QCOMPARE(Frame()->DeviceLog().Buffer(), QStringLiteral("开始搜索...\r\n没有找到设备\r\n"));
    QCOMPARE(Frame()->View()->List()->GetItemCount(), 0);
    // An empty result still leaves the device list with its four columns.
    QCOMPARE(Frame()->View()->List()->columnCount(), 4);
    QCOMPARE(g_deviceTable.count, 0);
}

void DeviceCommandsTest::twoSearchesLogFourLines()
{
    StartDevices(3);
    Search();
    SelectRow(1);
    // Takes the place of the first convsim, so the second search can find only these two.
    StartDevices(2);
    Search();
    QCOMPARE(Frame()->DeviceLog().Buffer(),
             QStringLiteral("开始搜索...\r\n找到3个设备\r\n开始搜索...\r\n找到2个设备\r\n"));
    QCOMPARE(Frame()->View()->List()->GetItemCount(), 2);
    // The selection from the first search must not carry over to a row that may now be another
    // device.
    QCOMPARE(Frame()->View()->SelectedRow(), -1);
    // Entries past the count were zeroed for the search.
    QCOMPARE(g_deviceTable.entries[2].macText[0], '\0');
}

void DeviceCommandsTest::aWrongConfigurationIsToldOnceInTheLog()
{
    // The tests' own targets stay in the list: without them a search would broadcast.
    const QByteArray targets = qgetenv("PELRIN_DISCOVERY_ADDRS");
    QVERIFY(!targets.isEmpty());
    // The bad item comes first, so the search also has to get past it to the valid targets.
    qputenv("PELRIN_DISCOVERY_ADDRS", "bogus," + targets);
    Search();
    Search();
    // Restored before the comparison, which returns from the test when it fails and would leave
    // the bad value to later searches.
    qputenv("PELRIN_DISCOVERY_ADDRS", targets);
    QCOMPARE(Frame()->DeviceLog().Buffer(),
             QStringLiteral("开始搜索...\r\n"
                            "搜索地址 PELRIN_DISCOVERY_ADDRS 中的“bogus”无效（not an IPv4 address, "
                            "prefix or range），未搜索该项\r\n"
                            "没有找到设备\r\n开始搜索...\r\n没有找到设备\r\n"));
}

void DeviceCommandsTest::settingsOfATcpServerDeviceAreWrittenAndReadBack()
{
    SelectOneDevice();
    const ConverterSettings before = ReadFromDevice(g_deviceTable.entries[0]);
    // The working mode decides which fields are enabled; the checks below hold only for a TCP
    // server.
    QCOMPARE(before.workMode, static_cast<int>(WorkModeTcpServer));
    // Each starts as the opposite of what is expected, so the checks fail if the steps never run.
    bool localEnabled = false, remoteIpEnabled = true, remotePortEnabled = true;
    WhenModal<CDevInf>([&](CDevInf* dialog) {
        localEnabled = Find<QWidget>(dialog, CDevInf::IdLocalPort)->isEnabled();
        remoteIpEnabled = Find<QWidget>(dialog, CDevInf::IdRemoteIp)->isEnabled();
        remotePortEnabled = Find<QWidget>(dialog, CDevInf::IdRemotePort)->isEnabled();
        SetText(dialog, CDevInf::IdMaxPacketLength, QStringLiteral("512"));
        // Leading digits count and the rest is dropped: "25abc" is written as 25.
        SetText(dialog, CDevInf::IdByteTimeout, QStringLiteral("25abc"));
        // setText also works on a disabled field. The value is still written, so a disabled field
        // is not left out of the block.
        SetText(dialog, CDevInf::IdRemotePort, QStringLiteral("6001"));
        Find<QPushButton>(dialog, CDevInf::IdSetButton)->click();
    });
    Frame()->OnCmdMsg(res::ID_DEVICE_SETTINGS);
    QVERIFY(localEnabled);
    QVERIFY(!remoteIpEnabled);
    QVERIFY(!remotePortEnabled);
    QCOMPARE(Frame()->DeviceLog().Buffer(), QStringLiteral("设备参数设置成功！\r\n"));
    QVERIFY(m_boxes.isEmpty());

    ConverterSettings expected = before;
    expected.maxPacketLength = 512;
    expected.byteTimeoutMs = 25;
    expected.remotePort = 6001;
    const ConverterSettings after = ReadFromDevice(g_deviceTable.entries[0]);
    // Compares the whole block, so a change to a field the test did not touch shows up too.
    QVERIFY(std::memcmp(&after, &expected, sizeof after) == 0);
}

void DeviceCommandsTest::cancelWritesNothing()
{
    SelectOneDevice();
    const ConverterSettings before = ReadFromDevice(g_deviceTable.entries[0]);
    WhenModal<CDevInf>([](CDevInf* dialog) {
        // An edit is made first, so an unchanged block shows that the typed value was dropped, not
        // that there was nothing to write.
        SetText(dialog, CDevInf::IdMaxPacketLength, QStringLiteral("7"));
        Find<QPushButton>(dialog, CDevInf::IdCancelButton)->click();
    });
    Frame()->OnCmdMsg(res::ID_DEVICE_SETTINGS);
    QCOMPARE(Frame()->DeviceLog().Buffer(), QString());
    const ConverterSettings after = ReadFromDevice(g_deviceTable.entries[0]);
    QVERIFY(std::memcmp(&after, &before, sizeof after) == 0);
}

void DeviceCommandsTest::closeBoxWritesTheBlockBackUnchanged()
{
    SelectOneDevice();
    const ConverterSettings read = ReadFromDevice(g_deviceTable.entries[0]);
    WhenModal<CDevInf>([](CDevInf* dialog) {
        // Someone else changes the device meanwhile; the dialog's write puts back what
        // it read.
        ConverterSettings changed = ReadFromDevice(g_deviceTable.entries[0]);
        // The device now holds 99 and the field says 7. Closing must restore the number that was
        // read when the dialog opened, neither of these two.
        changed.maxPacketLength = 99;
        QVERIFY(SetConvSetting(&g_deviceTable.entries[0], &changed, 1, 3000) != 0);
        SetText(dialog, CDevInf::IdMaxPacketLength, QStringLiteral("7"));
        dialog->close();
    });
    Frame()->OnCmdMsg(res::ID_DEVICE_SETTINGS);
    QCOMPARE(Frame()->DeviceLog().Buffer(), QStringLiteral("设备参数设置成功！\r\n"));
    const ConverterSettings after = ReadFromDevice(g_deviceTable.entries[0]);
    QVERIFY(std::memcmp(&after, &read, sizeof after) == 0);
}

void DeviceCommandsTest::settingsThatCannotBeReadOrWrittenShowABox()
{
    SelectOneDevice();
    // The device goes away while the dialog is open.
    WhenModal<CDevInf>([this](CDevInf* dialog) {
        // The settings were read while the device still answered, so it is the write alone that
        // fails.
        StopDevices();
        Find<QPushButton>(dialog, CDevInf::IdSetButton)->click();
    });
    Frame()->OnCmdMsg(res::ID_DEVICE_SETTINGS);
    QCOMPARE(m_boxes.size(), 1);
    QCOMPARE(m_boxes[0].text, QStringLiteral("设置设备信息出错，请检查设备连接！"));
    QCOMPARE(m_boxes[0].caption, QStringLiteral("PELRIN"));
    QCOMPARE(Frame()->DeviceLog().Buffer(), QString());

    // With the device gone, neither dialog opens.
    for (int command : {res::ID_DEVICE_SETTINGS, res::ID_VIEW_DEVICE_PARAMS}) {
        m_boxes.clear();
        // This time the read before the dialog fails. No steps are arranged to close a dialog, so
        // one that did open would hold the test here.
        Frame()->OnCmdMsg(command);
        QCOMPARE(m_boxes.size(), 1);
        QCOMPARE(m_boxes[0].text, QStringLiteral("获取设备信息出错，请检查设备连接！"));
        QCOMPARE(m_boxes[0].icon, MessageBoxIcon::None);
    }
}

void DeviceCommandsTest::ListSilentDevice()
{
    // Nothing answers a search here, so the entry is written by hand. The count has to be set
    // before ShowDeviceList, which builds the row that SelectRow clicks.
    std::strcpy(g_deviceTable.entries[0].macText, "02-50-4C-00-00-01");
    std::strcpy(g_deviceTable.entries[0].ipText, "127.0.1.1");
    g_deviceTable.count = 1;
    Frame()->View()->ShowDeviceList();
    SelectRow(0);
}

std::function<void()> DeviceCommandsTest::Probe(WindowDuringCall& seen, const QString& cancelBy)
{
    // The probe writes to seen by reference while the call runs, so seen has to be declared before
    // the SilentDevice and outlive it.
    return [this, &seen, cancelBy] {
        seen.callRunning = Frame()->DeviceCallRunning();
        const QCursor* cursor = QGuiApplication::overrideCursor();
        seen.cursor = cursor ? cursor->shape() : -1;
        const auto* progress = Frame()->findChild<QLabel*>(QStringLiteral("deviceCallProgress"));
        // A label that exists but is hidden counts as no progress text.
        seen.progress = progress && progress->isVisible() ? progress->text() : QString();
        // Neither a command nor a click on the toolbar's 搜索 does anything meanwhile.
        seen.commandRefused = !Frame()->OnCmdMsg(res::ID_CLEAR_LOG);
        // The log is the second witness: a new search would add lines to it, and the clear command
        // above, had it run, would have emptied it.
        QToolBar* toolBar = Frame()->ToolBar();
        QTest::mouseClick(toolBar->widgetForAction(toolBar->actions().constFirst()),
                          Qt::LeftButton);
        auto* cancel = Frame()->findChild<QPushButton*>(QStringLiteral("cancelDeviceCall"));
        seen.cancelOffered = cancel && cancel->isVisible();
        if (cancelBy == QLatin1String("Esc")) {
            // The key goes to the list, a child of the window, so Esc has to work from there and
            // not only on the frame itself.
            QTest::keyClick(Frame()->View()->List(), Qt::Key_Escape);
        } else if (cancelBy == QLatin1String("button") && cancel) {
            QTest::mouseClick(cancel, Qt::LeftButton);
        }
    };
}

void DeviceCommandsTest::theWindowAnswersWhileADeviceCallRuns_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<QString>("cancelBy");
    QTest::addColumn<QString>("progress");
    QTest::addColumn<QString>("log");
    QTest::addColumn<QString>("box");
    const QString searchProgress = QStringLiteral("正在搜索...已找到0个设备");
    // The cancelled search still ends with its usual result line, here for no devices.
    const QString cancelled = QStringLiteral("开始搜索...\r\n搜索已取消\r\n没有找到设备\r\n");
    QTest::newRow("search, cancelled by Esc")
        << int(res::ID_SEARCH) << "Esc" << searchProgress << cancelled << "";
    QTest::newRow("search, cancelled by the button")
        << int(res::ID_SEARCH) << "button" << searchProgress << cancelled << "";
    // The read fails, so no dialog opens and the box is the only sign of the failure.
    QTest::newRow("read of settings") << int(res::ID_VIEW_DEVICE_PARAMS) << ""
                                      << "正在读取设备参数..."
                                      << ""
                                      << "获取设备信息出错，请检查设备连接！";
    QTest::newRow("restart") << int(res::ID_RESET_DEVICE) << ""
                             << "正在重启设备..."
                             << "设备重启失败，请检查设备连接\r\n"
                             << "";
    // The failure is logged as one of fetching the password, since the old one is read from the
    // device before a new one is written.
    QTest::newRow("password change") << int(res::ID_CHANGE_PASSWORD) << ""
                                     << "正在修改设备密码..."
                                     << "获取设备密码失败，请检查连接\r\n"
                                     << "";
}

void DeviceCommandsTest::theWindowAnswersWhileADeviceCallRuns()
{
    QFETCH(int, command);
    QFETCH(QString, cancelBy);
    QFETCH(QString, progress);
    QFETCH(QString, log);
    QFETCH(QString, box);
    ListSilentDevice();
    QList<int> cursorsAtBoxes;
    // Replaces the usual handler for this one command, to note also which cursor is set at the
    // moment a box comes.
    SetMessageBoxHandler([&](const MessageBoxRequest& request) {
        m_boxes << request;
        const QCursor* cursor = QGuiApplication::overrideCursor();
        cursorsAtBoxes << (cursor ? int(cursor->shape()) : -1);
    });
    if (command == res::ID_CHANGE_PASSWORD) {
        // Button 1 accepts the dialog with its fields empty; only then does the device call begin.
        WhenModal<CPasswordDlg>(
            [](CPasswordDlg* dialog) { Find<QPushButton>(dialog, 1)->click(); });
    }
    WindowDuringCall seen;
    // Created after seen, so it is destroyed first, and before the command, so the library already
    // points at its port.
    SilentDevice device(Probe(seen, cancelBy));
    Frame()->OnCmdMsg(command);
    // Put back before the first check: the other handler refers to locals of this test, and a
    // failing check returns at once.
    SetMessageBoxHandler([this](const MessageBoxRequest& request) { m_boxes << request; });

    // Has to come before seen is read, because it makes sure the probe has run.
    QVERIFY(device.Probed());
    QVERIFY(seen.callRunning);
    QCOMPARE(seen.cursor, int(Qt::BusyCursor));
    QCOMPARE(seen.progress, progress);
    QVERIFY(seen.commandRefused);
    // Only a search offers the cancel button; the other calls run to their timeout.
    QCOMPARE(seen.cancelOffered, command == res::ID_SEARCH);
    QCOMPARE(Frame()->DeviceLog().Buffer(), log);
    QCOMPARE(m_boxes.size(), box.isEmpty() ? 0 : 1);
    if (!box.isEmpty()) {
        QCOMPARE(m_boxes[0].text, box);
        // The box comes once the call is over, under the usual cursor.
        QCOMPARE(cursorsAtBoxes, QList<int>({-1}));
    }
    QVERIFY(!Frame()->DeviceCallRunning());
    QVERIFY(!QGuiApplication::overrideCursor());
    // The window takes commands again.
    QVERIFY(Frame()->OnCmdMsg(res::ID_CLEAR_LOG));
}

void DeviceCommandsTest::theDialogsWriteShowsItsProgress()
{
    SelectOneDevice();
    WindowDuringCall seen;
    // A pointer, because the object may be created only inside the steps: the dialog first needs a
    // real device to read from.
    std::unique_ptr<SilentDevice> silent;
    WhenModal<CDevInf>([&](CDevInf* dialog) {
        // The order matters: StopDevices points the library at m_silent, and SilentDevice then
        // points it at its own port. The other way round, the write would never reach the silent
        // device.
        StopDevices();
        silent = std::make_unique<SilentDevice>(Probe(seen, QString()));
        Find<QPushButton>(dialog, CDevInf::IdSetButton)->click();
    });
    Frame()->OnCmdMsg(res::ID_DEVICE_SETTINGS);
    // The pointer is still null if the dialog never opened.
    QVERIFY(silent && silent->Probed());
    QVERIFY(seen.callRunning);
    QCOMPARE(seen.progress, QStringLiteral("正在写入设备参数..."));
    QVERIFY(seen.commandRefused);
    QCOMPARE(m_boxes.size(), 1);
    QCOMPARE(m_boxes[0].text, QStringLiteral("设置设备信息出错，请检查设备连接！"));
    QCOMPARE(Frame()->DeviceLog().Buffer(), QString());
}

void DeviceCommandsTest::closingTheWindowDuringACallEndsItOnceTheCallReturns()
{
    ListSilentDevice();
    // Turns null by itself when the frame is deleted, which is how the end of the window is
    // noticed.
    QPointer<CMainFrame> frame = Frame();
    bool hidden = false;
    SilentDevice device([&] {
        frame->close();
        // Right after close the frame must still exist, as the call that handles this event is
        // running on it; it may only be hidden.
        hidden = frame && !frame->isVisible();
    });
    frame->OnCmdMsg(res::ID_VIEW_DEVICE_PARAMS);
    QVERIFY(device.Probed());
    QVERIFY(hidden);
    // The window is gone for the user: no box about the device comes after it.
    QVERIFY(m_boxes.isEmpty());
    // The frame is deleted once the call has returned, so events are handled here until the
    // pointer is null.
    QTRY_VERIFY_WITH_TIMEOUT(!frame, 10000);

    // A new run of the program for the tests after this one.
    m_app.reset();
    // The table is a global and outlives m_app; in a new process it would start out empty.
    g_deviceNameTable.Clear();
    m_app = std::make_unique<CPELRINApp>();
    QVERIFY(m_app->InitInstance());
}

void DeviceCommandsTest::moreDevicesThanTheTableHoldsAreCounted()
{
    // With room for 1000 entries, 1005 devices answer: 1000 are listed and the other 5 only
    // counted.
    StartDevices(DeviceTableCapacity + 5);
    Search();
    QCOMPARE(Frame()->View()->List()->GetItemCount(), DeviceTableCapacity);
    QCOMPARE(
        Frame()->DeviceLog().Buffer(),
        QStringLiteral("开始搜索...\r\n找到1000个设备\r\n另有5个设备应答，列表只列出前1000个\r\n"));
}

void DeviceCommandsTest::viewOnlyDialogIsReadOnlyAndSendsNothing()
{
    SelectOneDevice();
    const ConverterSettings before = ReadFromDevice(g_deviceTable.entries[0]);
    bool readOnly = false, disabled = false;
    WhenModal<CDevInf>([&](CDevInf* dialog) {
        // Text fields are read-only, while the choice of mode and the address are disabled
        // altogether.
        readOnly = Find<QLineEdit>(dialog, CDevInf::IdMaxPacketLength)->isReadOnly() &&
                   Find<QLineEdit>(dialog, CDevInf::IdDeviceName)->isReadOnly();
        disabled = !Find<QWidget>(dialog, CDevInf::IdWorkMode)->isEnabled() &&
                   !Find<QWidget>(dialog, CDevInf::IdIpAddress)->isEnabled();
        // The button that writes in the settings dialog must only close this one: no success line
        // is logged and the block stays the same.
        Find<QPushButton>(dialog, CDevInf::IdSetButton)->click();
    });
    Frame()->OnCmdMsg(res::ID_VIEW_DEVICE_PARAMS);
    QVERIFY(readOnly);
    QVERIFY(disabled);
    QCOMPARE(Frame()->DeviceLog().Buffer(), QString());
    const ConverterSettings after = ReadFromDevice(g_deviceTable.entries[0]);
    QVERIFY(std::memcmp(&after, &before, sizeof after) == 0);
}

void DeviceCommandsTest::namesAreFoundAgainAfterARestartOfTheProgram()
{
    SelectOneDevice();
    WhenModal<CDevInf>([](CDevInf* dialog) {
        SetText(dialog, CDevInf::IdDeviceName, QStringLiteral("1号泵站"));
        Find<QPushButton>(dialog, CDevInf::IdSetButton)->click();
    });
    Frame()->OnCmdMsg(res::ID_DEVICE_SETTINGS);
    QCOMPARE(Frame()->DeviceLog().Buffer(), QStringLiteral("设备参数设置成功！\r\n"));

    // A new run of the program: the table starts empty and the frame loads the file.
    m_app.reset();
    g_deviceNameTable.Clear();
    m_app = std::make_unique<CPELRINApp>();
    QVERIFY(m_app->InitInstance());
    // Checked before the search, so the name must have come from the file and not from talking to
    // the device.
    QVERIFY(g_deviceNameTable.Head());
    // convsim was not stopped with the application, so this finds the same device as before.
    Search();
    SelectRow(0);
    QString shown;
    WhenModal<CDevInf>([&](CDevInf* dialog) {
        shown = Find<QLineEdit>(dialog, CDevInf::IdDeviceName)->text();
        dialog->close();
    });
    Frame()->OnCmdMsg(res::ID_VIEW_DEVICE_PARAMS);
    QCOMPARE(shown, QStringLiteral("1号泵站"));
}

void DeviceCommandsTest::passwordChangeChecksTheOldPassword()
{
    SelectOneDevice();
    // Enters the new password twice, so the confirmation matches and the device's answer to the
    // old one decides.
    const auto change = [this](const QString& oldPassword, const QString& newPassword) {
        WhenModal<CPasswordDlg>([=](CPasswordDlg* dialog) {
            SetText(dialog, CPasswordDlg::IdOldPassword, oldPassword);
            SetText(dialog, CPasswordDlg::IdNewPassword, newPassword);
            SetText(dialog, CPasswordDlg::IdConfirmPassword, newPassword);
            Find<QPushButton>(dialog, 1)->click();
        });
        Frame()->OnCmdMsg(res::ID_CHANGE_PASSWORD);
    };
    const auto devicePassword = [] {
        // Room for 16 characters and the final NUL. A read that fails gives "<no answer>", so it
        // cannot be taken for an empty password, which is a valid one.
        char buffer[17] = {};
        return GetConvPassword(&g_deviceTable.entries[0], buffer, 17, 1, 2000) != 0
                   ? QByteArray(buffer)
                   : QByteArray("<no answer>");
    };

    // A 16-byte password fills the buffer up to its final NUL.
    change(QStringLiteral("admin"), QStringLiteral("0123456789abcdef"));
    QCOMPARE(Frame()->DeviceLog().Buffer(), QStringLiteral("密码修改成功！\r\n"));
    QVERIFY(m_boxes.isEmpty());
    QCOMPARE(devicePassword(), QByteArray("0123456789abcdef"));
    // The typed passwords are not kept once used.
    QVERIFY(g_strOldPassword.empty() && g_strNewPassword.empty());

    // The first change made "admin" the wrong old password. The refusal comes as a box, adds no
    // line to the log and leaves the device's password as it was.
    change(QStringLiteral("admin"), QStringLiteral("other"));
    QCOMPARE(m_boxes.size(), 1);
    QCOMPARE(m_boxes[0].text, QStringLiteral("设备密码输入出错"));
    QCOMPARE(m_boxes[0].icon, MessageBoxIcon::Warning);
    QCOMPARE(m_boxes[0].caption, QStringLiteral("PELRIN"));
    QCOMPARE(Frame()->DeviceLog().Buffer(), QStringLiteral("密码修改成功！\r\n"));
    QCOMPARE(devicePassword(), QByteArray("0123456789abcdef"));
    // Neither password reached the log.
    QVERIFY(!Frame()->DeviceLog().Buffer().contains(QStringLiteral("0123")));

    // An empty new password is allowed.
    change(QStringLiteral("0123456789abcdef"), QString());
    QCOMPARE(devicePassword(), QByteArray(""));
}

void DeviceCommandsTest::passwordDialogComesBeforeTheSelection()
{
    // Left through 取消: nothing happens, not even the refusal.
    WhenModal<CPasswordDlg>([](CPasswordDlg* dialog) { Find<QPushButton>(dialog, 2)->click(); });
    // init emptied the table, so no device is selected, yet the dialog still opens first.
    Frame()->OnCmdMsg(res::ID_CHANGE_PASSWORD);
    QCOMPARE(Frame()->DeviceLog().Buffer(), QString());

    // Accepting the dialog leads on to the check of the selection, which fails and is logged.
    WhenModal<CPasswordDlg>([](CPasswordDlg* dialog) { Find<QPushButton>(dialog, 1)->click(); });
    Frame()->OnCmdMsg(res::ID_CHANGE_PASSWORD);
    QCOMPARE(Frame()->DeviceLog().Buffer(), QStringLiteral("请选择好要设置的设备\r\n"));
}

void DeviceCommandsTest::restartOfADevice()
{
    SelectOneDevice();
    Frame()->OnCmdMsg(res::ID_RESET_DEVICE);
    QCOMPARE(Frame()->DeviceLog().Buffer(), QStringLiteral("设备重启成功\r\n"));
    // The device answers again once it has restarted.
    QTRY_VERIFY_WITH_TIMEOUT(
        [] {
            // Asked again and again with a short timeout, because convsim was started with
            // --reset-ms 100 and a request sent too early may get no answer.
            ConverterSettings block{};
            return GetConvSetting(&g_deviceTable.entries[0], &block, 1, 200) != 0;
        }(),
        10000);

    StopDevices();
    Frame()->OnCmdMsg(res::ID_RESET_DEVICE);
    QCOMPARE(Frame()->DeviceLog().Buffer(),
             QStringLiteral("设备重启成功\r\n设备重启失败，请检查设备连接\r\n"));
}

void DeviceCommandsTest::webPageOpensOnlyADottedAddress_data()
{
    QTest::addColumn<QByteArray>("ipText");
    QTest::addColumn<QString>("url");
    QTest::newRow("address") << QByteArray("127.0.1.7") << "http://127.0.1.7";
    // The form of the text is what counts: the broadcast address is accepted as well.
    QTest::newRow("top address") << QByteArray("255.255.255.255") << "http://255.255.255.255";
    QTest::newRow("with a path") << QByteArray("127.0.1.7/x") << "";
    QTest::newRow("with a port") << QByteArray("127.0.1.7:81") << "";
    QTest::newRow("with a user") << QByteArray("a@127.0.1.7") << "";
    QTest::newRow("three parts") << QByteArray("127.0.1") << "";
    QTest::newRow("leading zero") << QByteArray("127.0.01.7") << "";
    QTest::newRow("too large") << QByteArray("127.0.1.256") << "";
    QTest::newRow("host name") << QByteArray("localhost") << "";
    QTest::newRow("empty") << QByteArray("") << "";
}

void DeviceCommandsTest::webPageOpensOnlyADottedAddress()
{
    QFETCH(QByteArray, ipText);
    QFETCH(QString, url);
    std::strcpy(g_deviceTable.entries[0].macText, "02-50-4C-00-00-07");
    // Copies no final NUL and at most 19 bytes; the rest of the text is zero from init, which runs
    // before each row.
    std::memcpy(g_deviceTable.entries[0].ipText, ipText.constData(),
                std::min<std::size_t>(ipText.size(), 19));
    g_deviceTable.count = 1;
    Frame()->View()->ShowDeviceList();
    SelectRow(0);
    Frame()->OnCmdMsg(res::ID_WEB_SETTING);
    // A row without a URL stands for a refusal: nothing is opened and the log says so.
    if (url.isEmpty()) {
        QVERIFY(m_opened.isEmpty());
        QCOMPARE(Frame()->DeviceLog().Buffer(),
                 QStringLiteral("设备IP地址无效，无法打开设备网页\r\n"));
    } else {
        QCOMPARE(m_opened.size(), 1);
        QCOMPARE(m_opened[0].toString(), url);
        QCOMPARE(Frame()->DeviceLog().Buffer(), QString());
    }
}

// Creates the QApplication the widgets need and runs the slots. The class is declared in this
// source file, so the moc output for its Q_OBJECT has to be included below.
QTEST_MAIN(DeviceCommandsTest)
#include "DeviceCommandsTest.moc"
