// The add-port dialog against a real pair daemon: its layout, the free names, the
// device rows, the validation and what OK stores.
#include "app/CMainFrame.h"
#include "app/CPELRINApp.h"
#include "app/CPELRINView.h"
#include "controls/IpAddressEdit.h"
#include "controls/ListCtrl.h"
#include "core/AtomicFile.h"
#include "core/GbkText.h"
#include "devices/DeviceRecords.h"
#include "resources/ResourceIds.h"
#include "resources/ui/Fonts.h"
#include "tests/support/BusSession.h"
#include "uicommon/ListMode.h"
#include "uicommon/MessageBox.h"
#include "vports/PortTable.h"
#include "vports/VirtualPairDriver.h"
#include "vports/ui/CAddPortDlg.h"

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <cstring>
#include <unistd.h>

namespace {

// Finds a control by its object name, "ctl" followed by the id, so id 1 is "ctl1". The result is
// null if no child has both that name and type T, and callers use it unchecked, so the id and the
// type must match the dialog.
template <typename T> T* Control(QWidget* dialog, int id)
{
    return dialog->findChild<T*>(QStringLiteral("ctl%1").arg(id));
}

// Reads a fixed-width GBK field of a port entry as a QString. The width is the size of the field,
// not the length of the text.
QString Field(const char* field, std::size_t width)
{
    return QString::fromStdString(gbk::ToUtf8(gbk::FieldText(field, width)));
}

// Replaces the whole device table, as if a search had just found these devices. Call it before the
// dialog is built. The number of devices is not checked against the size of the table.
void SetDevices(const std::vector<std::pair<const char*, const char*>>& devices)
{
    // The zeroing also ends the strings: strncpy writes no terminator when a text fills all 19
    // bytes it may copy.
    std::memset(&g_deviceTable, 0, sizeof g_deviceTable);
    for (std::size_t i = 0; i < devices.size(); ++i) {
        std::strncpy(g_deviceTable.entries[i].ipText, devices[i].first, 19);
        std::strncpy(g_deviceTable.entries[i].macText, devices[i].second, 19);
    }
    g_deviceTable.count = static_cast<int>(devices.size());
}

} // namespace

// The slots run in the order declared, with init() before each of them, and share one application,
// one bus and one working directory. A test can therefore leave traces in four places: the port
// table, the device table, the pairs on the bus and VCom.inf. init() clears these between tests.
class AddPortDialogTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void layoutIsTheClientState();
    void freeNamesLeaveOutTheBusPorts();
    void freeNamesLeaveOutEveryPortOfAFullBus();
    void deviceRowsListTheLastSearchAndAClickFillsTheRemoteAddress();
    void modeChoiceSwitchesTheEndpointTypingDoesNot();
    // Qt Test matches this slot to the next by the _data suffix and runs that one once for each
    // row, calling init() each time.
    void invalidFieldsKeepTheDialogOpenAndStoreNothing_data();
    void invalidFieldsKeepTheDialogOpenAndStoreNothing();
    void serverPortStoresTheLocalEndpoint();
    void typedModeOtherThanClientMakesAServerPort();
    void refusedPairIsNeitherStoredNorReported();
    void addPortCommandShowsThePortListAndLogs();

private:
    // Valid only between initTestCase() and cleanupTestCase(), as m_app is null before that.
    CMainFrame* Frame() const { return m_app->MainFrame(); }
    // Fills the client endpoint of a fresh dialog.
    static void FillClient(CAddPortDlg& dialog, const QString& name, const QString& port);

    BusSession* m_bus = nullptr;
    TempDir* m_dir = nullptr;
    CPELRINApp* m_app = nullptr;
    // Message boxes the code under test asked for since the last init(). They are recorded here
    // instead of being shown, so no test waits for a click.
    QList<MessageBoxRequest> m_boxes;
};

// The order matters: the daemon has to run and the working directory has to be set before the
// application starts. The pointers are filled here rather than in a constructor so that a failing
// step is reported by QVERIFY.
void AddPortDialogTest::initTestCase()
{
    res::InstallFontSubstitutes();
    m_bus = new BusSession;
    QVERIFY(m_bus->StartDaemon());
    m_dir = new TempDir;
    // VCom.inf is named without a directory, so the tests look for it in the current one. Moving
    // to the temporary directory keeps them away from a real file.
    QVERIFY(chdir(m_dir->Path().c_str()) == 0);
    // Installed before InitInstance, so that a box raised during start-up is recorded too.
    SetMessageBoxHandler([this](const MessageBoxRequest& r) { m_boxes << r; });
    m_app = new CPELRINApp;
    QVERIFY(m_app->InitInstance());
}

// Tears down in reverse: the application goes first, while its bus and directory still exist. The
// handler captures this object, so it is removed as well.
void AddPortDialogTest::cleanupTestCase()
{
    delete m_app;
    SetMessageBoxHandler({});
    delete m_dir;
    delete m_bus;
}

void AddPortDialogTest::init()
{
    m_boxes.clear();
    SetDevices({});
    // The pairs are deleted while the table still holds their names; clearing it first would leave
    // them on the bus.
    for (const VirtualPortEntry* e = g_portTable.Head(); e; e = e->next) {
        (void)DeleteVirtualPair(e->portName);
    }
    g_portTable.Clear();
    // Tests also create pairs directly on the bus without a table entry, and the loop above does
    // not see those. Results are ignored because usually the pair does not exist.
    for (const char* name : {"COM3", "COM5", "COM8"}) {
        (void)DeleteVirtualPair(name);
    }
    // Several tests take the absence of this file as proof that nothing was stored, so one left by
    // an earlier test must go.
    unlink("VCom.inf");
}

// Leaves the mode alone. The name is set as edit text, so it may be one the list does not offer,
// such as a taken or malformed name.
void AddPortDialogTest::FillClient(CAddPortDlg& dialog, const QString& name, const QString& port)
{
    Control<QComboBox>(&dialog, CAddPortDlg::IdPortName)->setEditText(name);
    Control<IpAddressEdit>(&dialog, CAddPortDlg::IdRemoteAddress)->SetAddress(0x7F000001);
    Control<QLineEdit>(&dialog, CAddPortDlg::IdRemotePort)->setText(port);
}

void AddPortDialogTest::layoutIsTheClientState()
{
    CAddPortDlg dialog(Frame());
    QCOMPARE(dialog.windowTitle(), QStringLiteral("添加虚拟串口"));
    auto* list = Control<ListCtrl>(&dialog, CAddPortDlg::IdDeviceList);
    // Column widths are checked as fractions of the actual list width, rounded down. At a width of
    // 440 they would be 36, 80, 135 and 146.
    const int w = list->width();
    const QStringList headings{"NO.", "型号", "IP地址", "MAC地址"};
    const int widths[] = {w / 12, (2 * w) / 11, (4 * w) / 13, w / 3};
    QCOMPARE(list->columnCount(), 4);
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(list->horizontalHeaderItem(i)->text(), headings[i]);
        // The header keeps a column no narrower than its minimum section.
        QCOMPARE(list->columnWidth(i),
                 std::max(widths[i], list->horizontalHeader()->minimumSectionSize()));
    }
    auto* mode = Control<QComboBox>(&dialog, CAddPortDlg::IdMode);
    QCOMPARE(mode->itemText(0), QStringLiteral("TCP Client"));
    QCOMPARE(mode->itemText(1), QStringLiteral("TCP Server"));
    QCOMPARE(mode->currentText(), QStringLiteral("TCP Client"));
    QVERIFY(mode->isEditable());
    auto* local = Control<IpAddressEdit>(&dialog, CAddPortDlg::IdLocalAddress);
    // The local address is already filled in although the client mode has it disabled; the server
    // test relies on that value being stored.
    QVERIFY(!local->IsBlank());
    QVERIFY(!local->isEnabled());
    QVERIFY(!Control<QLineEdit>(&dialog, CAddPortDlg::IdLocalPort)->isEnabled());
    QVERIFY(Control<IpAddressEdit>(&dialog, CAddPortDlg::IdRemoteAddress)->isEnabled());
    QVERIFY(Control<QLineEdit>(&dialog, CAddPortDlg::IdRemotePort)->isEnabled());
    QVERIFY(!dialog.Added());
}

void AddPortDialogTest::freeNamesLeaveOutTheBusPorts()
{
    // The pairs must exist before the dialog is built, as the list of names is ready once the
    // constructor returns.
    QVERIFY(CreateVirtualPair("COM3", "CON3"));
    QVERIFY(CreateVirtualPair("COM5", "CON5"));
    CAddPortDlg dialog(Frame());
    auto* names = Control<QComboBox>(&dialog, CAddPortDlg::IdPortName);
    // COM3 to COM255 makes 253 names, less the two that are taken.
    QCOMPARE(names->count(), 253 - 2);
    QCOMPARE(names->itemText(0), QStringLiteral("COM4"));
    QCOMPARE(names->itemText(1), QStringLiteral("COM6"));
    QCOMPARE(names->itemText(2), QStringLiteral("COM7"));
    QCOMPARE(names->itemText(names->count() - 1), QStringLiteral("COM255"));
    // The first free name is also the one preselected.
    QCOMPARE(names->currentText(), QStringLiteral("COM4"));
}

// 200 pairs list 400 names: every one of them must be left out, not just the first 256.
void AddPortDialogTest::freeNamesLeaveOutEveryPortOfAFullBus()
{
    constexpr int Pairs = 200;
    for (int n = 3; n < 3 + Pairs; ++n) {
        const std::string port = "COM" + std::to_string(n);
        // Creates COM3 to COM202, each with its peer. The port is passed as the message, so a
        // failure tells which pair was refused.
        QVERIFY2(CreateVirtualPair(port, peerName(port)), port.c_str());
    }
    QStringList offered;
    {
        // The names are copied out in a block of their own, so the dialog is gone before the pairs
        // are deleted.
        CAddPortDlg dialog(Frame());
        auto* names = Control<QComboBox>(&dialog, CAddPortDlg::IdPortName);
        for (int i = 0; i < names->count(); ++i) {
            offered << names->itemText(i);
        }
        QCOMPARE(names->currentText(), QStringLiteral("COM203"));
    }
    // init() would not remove these pairs, as most are neither in the table nor among its three
    // fixed names. The full comparison waits until after this loop, because a failing QCOMPARE
    // leaves the function at once.
    for (int n = 3; n < 3 + Pairs; ++n) {
        QVERIFY(DeleteVirtualPair("COM" + std::to_string(n)));
    }
    QStringList expected;
    // Leaves COM203 to COM255, 53 names.
    for (int n = 3 + Pairs; n <= 255; ++n) {
        expected << QStringLiteral("COM%1").arg(n);
    }
    QCOMPARE(offered, expected);
}

void AddPortDialogTest::deviceRowsListTheLastSearchAndAClickFillsTheRemoteAddress()
{
    SetDevices({{"127.0.1.1", "00-11-22-33-44-01"}, {"192.168.0.20", "00-11-22-33-44-02"}});
    CAddPortDlg dialog(Frame());
    // The dialog is shown so that the rows have a place on screen for the click below.
    dialog.show();
    auto* list = Control<ListCtrl>(&dialog, CAddPortDlg::IdDeviceList);
    QCOMPARE(list->GetItemCount(), 2);
    // Rows are counted from 0 but numbered from 1, so the second device shows "2".
    QCOMPARE(list->GetItemText(1, 0), QStringLiteral("2"));
    QCOMPARE(list->GetItemText(1, 1), QStringLiteral("RQN-2000"));
    QCOMPARE(list->GetItemText(1, 2), QStringLiteral("192.168.0.20"));
    QCOMPARE(list->GetItemText(1, 3), QStringLiteral("00-11-22-33-44-02"));

    // The remote address is filled even while the server mode has it disabled.
    auto* mode = Control<QComboBox>(&dialog, CAddPortDlg::IdMode);
    // Calls the handler directly with the index of the server entry. This switches the fields
    // without touching the combo box itself.
    dialog.OnModeSelChange(mode->findText(QStringLiteral("TCP Server")));
    auto* remote = Control<IpAddressEdit>(&dialog, CAddPortDlg::IdRemoteAddress);
    QVERIFY(!remote->isEnabled());
    // The cell is in the model column, not the address column, so the click shows that the address
    // is taken from the row.
    const QRect cell = list->visualRect(list->model()->index(1, 1));
    // Item views receive the mouse on their viewport, and visualRect gives positions relative to
    // it.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, cell.center());
    QCOMPARE(remote->Text(), QStringLiteral("192.168.0.20"));
}

void AddPortDialogTest::modeChoiceSwitchesTheEndpointTypingDoesNot()
{
    CAddPortDlg dialog(Frame());
    dialog.show();
    auto* mode = Control<QComboBox>(&dialog, CAddPortDlg::IdMode);
    auto* localPort = Control<QLineEdit>(&dialog, CAddPortDlg::IdLocalPort);
    auto* remotePort = Control<QLineEdit>(&dialog, CAddPortDlg::IdRemotePort);
    // The user picks from the list: the combo's own signal drives the handler.
    mode->setFocus();
    // From "TCP Client" at index 0, one key press moves to "TCP Server" at index 1.
    QTest::keyClick(mode, Qt::Key_Down);
    QCOMPARE(mode->currentText(), QStringLiteral("TCP Server"));
    QVERIFY(localPort->isEnabled());
    QVERIFY(Control<IpAddressEdit>(&dialog, CAddPortDlg::IdLocalAddress)->isEnabled());
    QVERIFY(!remotePort->isEnabled());
    QVERIFY(!Control<IpAddressEdit>(&dialog, CAddPortDlg::IdRemoteAddress)->isEnabled());

    // Changes the text only, not the selected entry, so the fields stay as the server mode left
    // them.
    mode->setEditText(QStringLiteral("TCP Client"));
    QVERIFY(localPort->isEnabled());
    QVERIFY(!remotePort->isEnabled());
}

void AddPortDialogTest::invalidFieldsKeepTheDialogOpenAndStoreNothing_data()
{
    // The column names and types must match the QFETCH calls in the test, and each row must stream
    // its values in this order.
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("remotePort");
    QTest::addColumn<bool>("blankRemoteAddress");
    QTest::addColumn<QString>("localPort");
    QTest::addColumn<QString>("message");
    const QString port = QStringLiteral("远程端口号不能为空！");
    const QString ip = QStringLiteral("远程IP不能为空！");
    const QString local = QStringLiteral("本地端口号不能为空！");
    const QString name = QStringLiteral("虚拟端口名称必须是3到9个英文字母或数字！");
    const QString digits = QStringLiteral("端口号不能超过5位数字！");
    QTest::newRow("client without remote port") << "TCP Client"
                                                << "COM5"
                                                << "" << false << "" << port;
    // Both the port and the address are missing, and the port message must win.
    QTest::newRow("port checked before address") << "TCP Client"
                                                 << "COM5"
                                                 << "" << true << "" << port;
    QTest::newRow("client with blank address") << "TCP Client"
                                               << "COM5"
                                               << "4001" << true << "" << ip;
    QTest::newRow("server without local port") << "TCP Server"
                                               << "COM5"
                                               << "4001" << false << "" << local;
    // A mode that is not "TCP Client" is treated as a server, so it is the local port that is
    // asked for.
    QTest::newRow("typed mode without local port") << "UDP"
                                                   << "COM5"
                                                   << "4001" << false << "" << local;
    QTest::newRow("empty name") << "TCP Client"
                                << ""
                                << "4001" << false << "" << name;
    QTest::newRow("name without a peer") << "TCP Client"
                                         << "CO"
                                         << "4001" << false << "" << name;
    // Ten characters, one more than the nine allowed; "CO" above is one short of three.
    QTest::newRow("name too long for the pair") << "TCP Client"
                                                << "COM1234567"
                                                << "4001" << false << "" << name;
    // Seven characters are within the length limits, so this name fails because of the characters
    // in it.
    QTest::newRow("name with a path") << "TCP Client"
                                      << "../COM5"
                                      << "4001" << false << "" << name;
    QTest::newRow("remote port of six digits") << "TCP Client"
                                               << "COM5"
                                               << "123456" << false << "" << digits;
    // The remote port is empty here as well, but a server must not be asked for it.
    QTest::newRow("local port of six digits") << "TCP Server"
                                              << "COM5"
                                              << "" << false << "500000" << digits;
}

void AddPortDialogTest::invalidFieldsKeepTheDialogOpenAndStoreNothing()
{
    QFETCH(QString, mode);
    QFETCH(QString, name);
    QFETCH(QString, remotePort);
    QFETCH(bool, blankRemoteAddress);
    QFETCH(QString, localPort);
    QFETCH(QString, message);
    CAddPortDlg dialog(Frame());
    dialog.show();
    // Sets the mode as typed text, so the fields are not switched and the server rows fill a local
    // port that is still disabled. OnOK has to go by the text.
    Control<QComboBox>(&dialog, CAddPortDlg::IdMode)->setEditText(mode);
    FillClient(dialog, name, remotePort);
    // Must come after FillClient, which puts an address in.
    if (blankRemoteAddress) {
        Control<IpAddressEdit>(&dialog, CAddPortDlg::IdRemoteAddress)->Clear();
    }
    Control<QLineEdit>(&dialog, CAddPortDlg::IdLocalPort)->setText(localPort);

    dialog.OnOK();
    // One box, even when a row has two mistakes: checking stops at the first.
    QCOMPARE(m_boxes.size(), 1);
    QCOMPARE(m_boxes[0].text, message);
    QCOMPARE(m_boxes[0].caption, PlatformDefaultCaption());
    QCOMPARE(m_boxes[0].owner, &dialog);
    QVERIFY(dialog.isVisible());
    QVERIFY(!dialog.Added());
    // Nothing may have been stored in any of the three places: the table, the bus and the file.
    QCOMPARE(g_portTable.Count(), 0);
    QVERIFY(!VirtualPortExists("COM5"));
    QVERIFY(access("VCom.inf", F_OK) != 0);
}

void AddPortDialogTest::serverPortStoresTheLocalEndpoint()
{
    CAddPortDlg dialog(Frame());
    dialog.show();
    auto* mode = Control<QComboBox>(&dialog, CAddPortDlg::IdMode);
    dialog.OnModeSelChange(mode->findText(QStringLiteral("TCP Server")));
    // Sets the text that OnOK reads; the handler call above only switched the fields.
    mode->setCurrentIndex(mode->findText(QStringLiteral("TCP Server")));
    Control<QComboBox>(&dialog, CAddPortDlg::IdPortName)->setEditText(QStringLiteral("COM5"));
    Control<QLineEdit>(&dialog, CAddPortDlg::IdLocalPort)->setText(QStringLiteral("5000"));
    // The address depends on the machine, so the one shown is noted before OK and compared with
    // the stored one.
    const QString shownLocal = Control<IpAddressEdit>(&dialog, CAddPortDlg::IdLocalAddress)->Text();

    dialog.OnOK();
    QVERIFY(m_boxes.isEmpty());
    QVERIFY(dialog.Added());
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QVERIFY(VirtualPortExists("COM5"));
    QVERIFY(VirtualPortExists("CON5"));
    const VirtualPortEntry* e = g_portTable.Head();
    // Exactly one entry: a head with nothing after it.
    QVERIFY(e && !e->next);
    QCOMPARE(Field(e->portName, 16), QStringLiteral("COM5"));
    QCOMPARE(e->mode, int(TcpServer));
    QCOMPARE(Field(e->localAddress, 16), shownLocal);
    QCOMPARE(Field(e->localPortText, 6), QStringLiteral("5000"));
    // The endpoint that the mode does not use is stored as the text "NULL", not as an empty field.
    QCOMPARE(Field(e->remoteAddress, 16), QStringLiteral("NULL"));
    QCOMPARE(Field(e->remotePortText, 6), QStringLiteral("NULL"));
    // Adding a port does not start it.
    QCOMPARE(e->running, 0);
    std::string file;
    QVERIFY(ReadWholeFile("VCom.inf", file));
    // One entry takes 80 bytes in the file and begins with the port name.
    QCOMPARE(file.size(), std::size_t(80));
    QCOMPARE(QByteArray(file.data(), 4), QByteArray("COM5"));
}

void AddPortDialogTest::typedModeOtherThanClientMakesAServerPort()
{
    CAddPortDlg dialog(Frame());
    dialog.show();
    // Differs from "TCP Client" only in case, which is enough to make it a server port: the
    // comparison is exact.
    Control<QComboBox>(&dialog, CAddPortDlg::IdMode)->setEditText(QStringLiteral("tcp client"));
    Control<QComboBox>(&dialog, CAddPortDlg::IdPortName)->setEditText(QStringLiteral("COM5"));
    Control<QLineEdit>(&dialog, CAddPortDlg::IdLocalPort)->setText(QStringLiteral("6000"));
    dialog.OnOK();
    QVERIFY(dialog.Added());
    QCOMPARE(g_portTable.Head()->mode, int(TcpServer));
    QCOMPARE(Field(g_portTable.Head()->localPortText, 6), QStringLiteral("6000"));
}

void AddPortDialogTest::refusedPairIsNeitherStoredNorReported()
{
    // The pair is made on the bus alone and the table stays empty, so the refusal comes from
    // creating the pair, not from a duplicate in the table.
    QVERIFY(CreateVirtualPair("COM8", "CON8"));
    CAddPortDlg dialog(Frame());
    dialog.show();
    FillClient(dialog, QStringLiteral("COM8"), QStringLiteral("4001"));
    dialog.OnOK();
    // The user is told once, in a box that names the port, and the dialog stays open for another
    // try.
    QCOMPARE(m_boxes.size(), 1);
    QVERIFY(m_boxes[0].text.contains(QStringLiteral("COM8")));
    QVERIFY(dialog.isVisible());
    QVERIFY(!dialog.Added());
    QCOMPARE(g_portTable.Count(), 0);
    QVERIFY(access("VCom.inf", F_OK) != 0);
}

void AddPortDialogTest::addPortCommandShowsThePortListAndLogs()
{
    SetDevices({{"127.0.1.9", "00-11-22-33-44-09"}});
    Frame()->PortLog().Clear();
    bool driven = false;
    // The command below blocks in the modal dialog, so the clicks are queued first and run from
    // the dialog's own event loop.
    QTimer::singleShot(0, this, [&] {
        auto* dialog = qobject_cast<CAddPortDlg*>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        QCOMPARE(dialog->parentWidget(), Frame());
        auto* list = Control<ListCtrl>(dialog, CAddPortDlg::IdDeviceList);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualRect(list->model()->index(0, 2)).center());
        Control<QComboBox>(dialog, CAddPortDlg::IdPortName)->setEditText(QStringLiteral("COM5"));
        QTest::keyClicks(Control<QLineEdit>(dialog, CAddPortDlg::IdRemotePort), "4001");
        // The button with id 1 accepts the dialog and the one with id 2, used below, cancels it.
        Control<QPushButton>(dialog, 1)->click();
        driven = true;
    });
    Frame()->OnCmdMsg(res::ID_ADD_PORT);
    // A failed QVERIFY inside the lambda leaves only the lambda, so this flag shows that its last
    // step was reached.
    QVERIFY(driven);
    QVERIFY(m_boxes.isEmpty());
    QCOMPARE(ListMode, int(PortListMode));
    QCOMPARE(Frame()->PortLog().Buffer(), QStringLiteral("虚拟串口添加成功\r\n"));
    ListCtrl* list = Frame()->View()->List();
    QCOMPARE(list->GetItemCount(), 1);
    QCOMPARE(list->GetItemText(0, 1), QStringLiteral("COM5"));
    // A client port has no local endpoint, and the stored "NULL" is shown as it is.
    QCOMPARE(list->GetItemText(0, 2), QStringLiteral("NULL"));
    QCOMPARE(list->GetItemText(0, 4), QStringLiteral("127.0.1.9"));
    QCOMPARE(list->GetItemText(0, 5), QStringLiteral("4001"));
    // The list writes the mode with a small "c", unlike the entry in the dialog's combo box.
    QCOMPARE(list->GetItemText(0, 6), QStringLiteral("TCP client"));
    QCOMPARE(list->GetItemText(0, 7), QStringLiteral("未开启"));

    // Cancel adds nothing and logs nothing.
    QTimer::singleShot(0, this, [] {
        auto* dialog = qobject_cast<CAddPortDlg*>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        dialog->findChild<QPushButton*>(QStringLiteral("ctl2"))->click();
    });
    Frame()->OnCmdMsg(res::ID_ADD_PORT);
    // Still the one port from the first half of the test, and the log below still holds its single
    // line.
    QCOMPARE(g_portTable.Count(), 1);
    QCOMPARE(Frame()->PortLog().Buffer(), QStringLiteral("虚拟串口添加成功\r\n"));
}

QTEST_MAIN(AddPortDialogTest)
#include "AddPortDialogTest.moc"
