// The device dialogs on their own: the settings dialog against a settings block the test
// fills, the password dialog against the application's two strings.
#include "controls/IpAddressEdit.h"
#include "core/AtomicFile.h"
#include "core/GbkText.h"
#include "core/Ipv4Text.h"
#include "devices/AddressText.h"
#include "devices/DeviceNameTable.h"
#include "devices/DeviceRecords.h"
#include "devices/ui/CDevInf.h"
#include "devices/ui/CPasswordDlg.h"
#include "resources/ui/Fonts.h"
#include "tests/support/FieldValueCases.h"
#include "tests/support/TempDir.h"
#include "uicommon/MessageBox.h"

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The dialog files the device name under this text, so checks that call FindDeviceName must use
// the same constant that OpenDialog passes to SetMac.
constexpr char Mac[20] = "02-50-4C-00-00-01";

// A block as a device sends it: every byte the dialog does not own carries a pattern,
// so a byte it wrongly touched shows.
ConverterSettings DeviceBlock()
{
    // The pattern is i * 7 + 3 cut to one byte: byte 0 is 3, byte 1 is 10, byte 36 is 255 and byte
    // 37 wraps to 6. Neighbouring bytes always differ, so a copy shifted by one place shows as
    // well as a cleared byte.
    ConverterSettings block;
    auto* bytes = reinterpret_cast<unsigned char*>(&block);
    for (std::size_t i = 0; i < sizeof block; ++i) {
        bytes[i] = static_cast<unsigned char>(i * 7 + 3);
    }
    // The real values go in after the pattern, or the loop would overwrite them. strcpy stops at
    // the NUL, so the rest of each text field still holds pattern bytes, which
    // setConvertsTheFieldsAndKeepsUntouchedBytes later compares.
    block.dhcpOff = 1;
    std::strcpy(block.ipText, "127.0.1.1");
    std::strcpy(block.maskText, "255.0.0.0");
    std::strcpy(block.gatewayText, "127.0.0.1");
    block.workMode = WorkModeTcpServer;
    block.localPort = 4001;
    std::strcpy(block.remoteIpText, "127.0.0.1");
    block.remotePort = 5001;
    block.tarvikMode = 0;
    block.baudRate = 115200;
    block.byteTimeoutMs = 10;
    block.maxPacketLength = 1024;
    return block;
}

// Types text key by key, as a keyboard with an input method would; QTest::keyClicks
// takes Latin-1 only.
void TypeText(QWidget* widget, const QString& text)
{
    // One press and release is sent per UTF-16 unit. A character outside the basic plane would
    // arrive as two separate halves, so the emoji test sends its own key event instead of calling
    // this.
    for (const QChar c : text) {
        QTest::sendKeyEvent(QTest::Press, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

bool SameBytes(const ConverterSettings& a, const ConverterSettings& b)
{
    // Comparing raw memory also covers the bytes behind each text's NUL and those no named field
    // is checked for, which a field-by-field comparison would miss.
    return std::memcmp(&a, &b, sizeof a) == 0;
}

} // namespace

// Qt Test runs initTestCase once, then init, one test slot and cleanup for every test and every
// data row, and cleanupTestCase last. Tests share the members: init refills the block and empties
// the name table and the recorded boxes, a dialog is opened on them, and the test then reads the
// results back from those same members. A slot ending in _data supplies the rows for the slot of
// the same name.
class DeviceDialogsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void opensWithTheBlocksValues();
    void workModeEnablesItsPortFields_data();
    void workModeEnablesItsPortFields();
    void dhcpOnShowsTheAddressesDisabled();
    void unknownValuesShowNothingAndAreKept();
    void setConvertsTheFieldsAndKeepsUntouchedBytes();
    void serialFormatBoxesChangeNothing();
    void onlyCancelMarksTheDialogCancelled_data();
    void onlyCancelMarksTheDialogCancelled();
    void viewOnlyShowsEverythingReadOnly();
    void nameIsShownStoredAndSaved();
    void nameTakesAtMostFifteenGbkBytes();
    void nameRefusesCharactersGbkLacksAndSaysWhy();
    void addressPartsAboveOneByteBecome255AndTheUserIsTold();
    void failedNameSaveShowsABoxAndStillCloses();
    void settingsFollowTheSharedTable();
    void aRefusedValueKeepsTheDialogOpenAndTheBlock();
    void nameSetFromOutsideTheKeyboardKeepsTheRule_data();
    void nameSetFromOutsideTheKeyboardKeepsTheRule();

    void mismatchedPasswordsKeepTheDialogOpen();
    void matchingPasswordsAreAccepted();
    void passwordFieldsTakeAtMostSixteenBytes();
    void aPasswordSetPastTheValidatorIsRefused();

private:
    // Returns a dialog that is already filled and shown but not modal, so a test can work on it
    // directly. It writes into m_block and m_names, which therefore have to outlive it.
    std::unique_ptr<CDevInf> OpenDialog(bool viewOnly = false);

    // Owned here: made in initTestCase, deleted in cleanupTestCase, and the working directory for
    // the tests in between.
    TempDir* m_dir = nullptr;
    ConverterSettings m_block{};
    DeviceNameTable m_names;
    // Message box requests in the order they were raised. Tests check the number as well as the
    // text, so an extra box fails them too.
    QList<MessageBoxRequest> m_boxes;
};

void DeviceDialogsTest::initTestCase()
{
    res::InstallFontSubstitutes();
    m_dir = new TempDir;
    // Entering the temporary directory first makes a relative file name, as used for the saved
    // device names, resolve there and not wherever the test was started.
    QVERIFY(chdir(m_dir->Path().c_str()) == 0);
    // Boxes are recorded here, so a test can go on without anyone dismissing them. The lambda
    // holds this, so it has to be taken out again before the test object goes away.
    SetMessageBoxHandler([this](const MessageBoxRequest& box) { m_boxes << box; });
}

void DeviceDialogsTest::cleanupTestCase()
{
    // Replaces the handler that captured this object, which would otherwise outlive it.
    SetMessageBoxHandler({});
    delete m_dir;
}

void DeviceDialogsTest::init()
{
    m_block = DeviceBlock();
    m_names.Clear();
    m_boxes.clear();
    // failedNameSaveShowsABoxAndStillCloses puts a directory where the name file belongs. unlink
    // removes a file and rmdir an empty directory; whichever does not apply simply fails, as do
    // both when nothing is there, so the results are not looked at.
    unlink(DeviceNameFileName);
    rmdir(DeviceNameFileName);
    // The password dialog's results are globals. A value left by an earlier test would break the
    // checks that a refused password leaves them empty.
    g_strOldPassword.clear();
    g_strNewPassword.clear();
}

void DeviceDialogsTest::cleanup()
{
    // A modal dialog left open would block input to the windows of the next test, so it is
    // reported against the test that left it.
    QVERIFY(!QApplication::activeModalWidget());
}

// The MAC and the view-only state are set before OnInitDialog, which the tests rely on to fill the
// controls. show() is used in place of exec() because it returns at once; tests that need the
// modal loop build their own CDevInf.
std::unique_ptr<CDevInf> DeviceDialogsTest::OpenDialog(bool viewOnly)
{
    auto dialog = std::make_unique<CDevInf>(m_block, m_names);
    dialog->SetMac(Mac);
    if (viewOnly) {
        dialog->SetViewOnly();
    }
    dialog->OnInitDialog();
    dialog->show();
    return dialog;
}

// Controls are found by object name, \"ctl\" plus the id, so id 1 is \"ctl1\". findChild matches
// the type as well as the name: asking for the wrong T gives null and trips the assertion just as
// a missing id does.
template <typename T> T* Find(QWidget* dialog, int id)
{
    T* control = dialog->findChild<T*>(QStringLiteral("ctl%1").arg(id));
    Q_ASSERT(control);
    return control;
}

void DeviceDialogsTest::opensWithTheBlocksValues()
{
    // The last part does not fit one byte. When a block is loaded, the field shows its low eight
    // bits, 300 - 256 = 44; a typed 300 becomes 255 instead, as
    // addressPartsAboveOneByteBecome255AndTheUserIsTold checks.
    std::strcpy(m_block.ipText, "192.168.1.300");
    // Neither 0 nor 1: the radio buttons must still show a choice, and a value such as 9 counts as
    // Tarvik mode.
    m_block.tarvikMode = 9;
    auto d = OpenDialog();
    QCOMPARE(Find<QLineEdit>(d.get(), CDevInf::IdModel)->text(), QStringLiteral("RQN2000"));
    QCOMPARE(Find<IpAddressEdit>(d.get(), CDevInf::IdIpAddress)->Text(),
             QStringLiteral("192.168.1.44"));
    QCOMPARE(Find<IpAddressEdit>(d.get(), CDevInf::IdSubnetMask)->Text(),
             QStringLiteral("255.0.0.0"));
    QCOMPARE(Find<IpAddressEdit>(d.get(), CDevInf::IdGateway)->Text(), QStringLiteral("127.0.0.1"));
    QCOMPARE(Find<QComboBox>(d.get(), CDevInf::IdDhcp)->currentText(), QStringLiteral("DISABLE"));
    QCOMPARE(Find<QComboBox>(d.get(), CDevInf::IdWorkMode)->currentText(),
             QStringLiteral("TCP Server"));
    QCOMPARE(Find<QLineEdit>(d.get(), CDevInf::IdLocalPort)->text(), QStringLiteral("4001"));
    QCOMPARE(Find<QLineEdit>(d.get(), CDevInf::IdRemotePort)->text(), QStringLiteral("5001"));
    QCOMPARE(Find<IpAddressEdit>(d.get(), CDevInf::IdRemoteIp)->Text(),
             QStringLiteral("127.0.0.1"));
    QVERIFY(Find<QRadioButton>(d.get(), CDevInf::IdTarvikMode)->isChecked());
    QVERIFY(!Find<QRadioButton>(d.get(), CDevInf::IdNormalMode)->isChecked());
    // The combo's position for 115200. Position 4 is 9600, as the conversion test relies on, so
    // reordering the list breaks both tests.
    QCOMPARE(Find<QComboBox>(d.get(), CDevInf::IdBaudRate)->currentIndex(), 8);
    QCOMPARE(Find<QLineEdit>(d.get(), CDevInf::IdByteTimeout)->text(), QStringLiteral("10"));
    QCOMPARE(Find<QLineEdit>(d.get(), CDevInf::IdMaxPacketLength)->text(), QStringLiteral("1024"));
    QCOMPARE(Find<QLineEdit>(d.get(), CDevInf::IdDeviceName)->text(), QString());
}

void DeviceDialogsTest::workModeEnablesItsPortFields_data()
{
    // The first column is the combo text to select, the other three say whether each field must
    // then be enabled.
    QTest::addColumn<QString>("mode");
    QTest::addColumn<bool>("localPort");
    QTest::addColumn<bool>("remoteIp");
    QTest::addColumn<bool>("remotePort");
    QTest::newRow("server") << "TCP Server" << true << false << false;
    QTest::newRow("client") << "TCP Client" << false << true << true;
    QTest::newRow("udp") << "UDP" << true << true << true;
}

void DeviceDialogsTest::workModeEnablesItsPortFields()
{
    QFETCH(QString, mode);
    QFETCH(bool, localPort);
    QFETCH(bool, remoteIp);
    QFETCH(bool, remotePort);
    // Opened in server mode, then switched by the user.
    auto d = OpenDialog();
    // The starting state is checked first, so a field that was already in its expected state
    // cannot pass for one that was switched.
    QVERIFY(Find<QLineEdit>(d.get(), CDevInf::IdLocalPort)->isEnabled());
    QVERIFY(!Find<IpAddressEdit>(d.get(), CDevInf::IdRemoteIp)->isEnabled());
    QVERIFY(!Find<QLineEdit>(d.get(), CDevInf::IdRemotePort)->isEnabled());
    auto* combo = Find<QComboBox>(d.get(), CDevInf::IdWorkMode);
    combo->setFocus();
    // Key presses go through the combo the way a user's choice does. The loop only moves down, so
    // each mode in the table has to be spelled as in the list and stand at or below the server
    // entry, or it does not end. The server row needs no key press at all.
    while (combo->currentText() != mode) {
        QTest::keyClick(combo, Qt::Key_Down);
    }
    QCOMPARE(Find<QLineEdit>(d.get(), CDevInf::IdLocalPort)->isEnabled(), localPort);
    QCOMPARE(Find<IpAddressEdit>(d.get(), CDevInf::IdRemoteIp)->isEnabled(), remoteIp);
    QCOMPARE(Find<QLineEdit>(d.get(), CDevInf::IdRemotePort)->isEnabled(), remotePort);
}

void DeviceDialogsTest::dhcpOnShowsTheAddressesDisabled()
{
    // The field is inverted: 0 shows as ENABLE and 1 as DISABLE.
    m_block.dhcpOff = 0;
    auto d = OpenDialog();
    const int ids[] = {CDevInf::IdIpAddress, CDevInf::IdSubnetMask, CDevInf::IdGateway};
    QCOMPARE(Find<QComboBox>(d.get(), CDevInf::IdDhcp)->currentText(), QStringLiteral("ENABLE"));
    for (int id : ids) {
        QVERIFY(!Find<IpAddressEdit>(d.get(), id)->isEnabled());
        // Disabled does not mean emptied: the block's addresses stay visible while DHCP is on.
        QVERIFY(!Find<IpAddressEdit>(d.get(), id)->IsBlank());
    }
    // Entry 1 is DISABLE, so the address fields become editable at once, before anything is
    // written to the block.
    Find<QComboBox>(d.get(), CDevInf::IdDhcp)->setCurrentIndex(1);
    for (int id : ids) {
        QVERIFY(Find<IpAddressEdit>(d.get(), id)->isEnabled());
    }
    d->OnSet();
    QCOMPARE(m_block.dhcpOff, 1);
}

void DeviceDialogsTest::unknownValuesShowNothingAndAreKept()
{
    // Neither 300 baud nor mode 7 is in its list, so both combos show no selection (-1), and OnSet
    // has to leave the stored number alone instead of writing something made from -1.
    m_block.baudRate = 300;
    m_block.workMode = 7;
    m_block.dhcpOff = 5;
    auto d = OpenDialog();
    QCOMPARE(Find<QComboBox>(d.get(), CDevInf::IdBaudRate)->currentIndex(), -1);
    QCOMPARE(Find<QComboBox>(d.get(), CDevInf::IdWorkMode)->currentIndex(), -1);
    QCOMPARE(Find<QComboBox>(d.get(), CDevInf::IdDhcp)->currentText(), QStringLiteral("DISABLE"));
    // With an unknown mode there is no telling which port fields matter, so all three stay
    // enabled.
    QVERIFY(Find<QLineEdit>(d.get(), CDevInf::IdLocalPort)->isEnabled());
    QVERIFY(Find<IpAddressEdit>(d.get(), CDevInf::IdRemoteIp)->isEnabled());
    QVERIFY(Find<QLineEdit>(d.get(), CDevInf::IdRemotePort)->isEnabled());
    d->OnSet();
    QCOMPARE(m_block.baudRate, 300);
    QCOMPARE(m_block.workMode, 7);
    // DHCP is the exception to keeping unknown values: 5 is shown as DISABLE and comes back as 1.
    QCOMPARE(m_block.dhcpOff, 1);
}

void DeviceDialogsTest::setConvertsTheFieldsAndKeepsUntouchedBytes()
{
    // Taken before the dialog can write to m_block, as the reference for the byte comparison at
    // the end.
    const ConverterSettings read = m_block;
    auto d = OpenDialog();
    // The number fields are read up to the first character that cannot continue a number:
    // \"80abc\" gives 80, leading spaces and a plus sign are accepted, and an empty field gives 0.
    Find<QLineEdit>(d.get(), CDevInf::IdLocalPort)->setText(QStringLiteral("80abc"));
    Find<QLineEdit>(d.get(), CDevInf::IdMaxPacketLength)->clear();
    Find<QLineEdit>(d.get(), CDevInf::IdByteTimeout)->setText(QStringLiteral("  +25"));
    Find<IpAddressEdit>(d.get(), CDevInf::IdGateway)->Clear();
    // The address number has its first part in the highest byte: 0x7F000203 is 127.0.2.3.
    Find<IpAddressEdit>(d.get(), CDevInf::IdIpAddress)->SetAddress(0x7F000203);
    Find<QComboBox>(d.get(), CDevInf::IdWorkMode)->setCurrentIndex(2);
    Find<QComboBox>(d.get(), CDevInf::IdBaudRate)->setCurrentIndex(4);
    Find<QRadioButton>(d.get(), CDevInf::IdTarvikMode)->setChecked(true);
    Find<QPushButton>(d.get(), CDevInf::IdSetButton)->click();
    QVERIFY(!d->isVisible());
    QVERIFY(!d->Cancelled());

    QCOMPARE(m_block.localPort, 80);
    QCOMPARE(m_block.maxPacketLength, 0);
    QCOMPARE(m_block.byteTimeoutMs, 25);
    QCOMPARE(QByteArray(m_block.gatewayText), QByteArray("0.0.0.0"));
    QCOMPARE(QByteArray(m_block.ipText), QByteArray("127.0.2.3"));
    QCOMPARE(m_block.workMode, static_cast<int>(WorkModeUdp));
    QCOMPARE(m_block.baudRate, 9600);
    QCOMPARE(m_block.tarvikMode, 1);

    // Beyond each address text's NUL its field keeps what the device sent, and the
    // bytes the system does not own travel back unchanged.
    const auto* before = reinterpret_cast<const unsigned char*>(&read);
    const auto* after = reinterpret_cast<const unsigned char*>(&m_block);
    const struct
    {
        std::size_t from, to;
    } kept[] = {
        {offsetof(ConverterSettings, gatewayText) + 8, offsetof(ConverterSettings, workMode)},
        {120, 372},
        {376, 392},
        {400, 600}};
    for (const auto& range : kept) {
        for (std::size_t i = range.from; i < range.to; ++i) {
            // The first differing byte ends the test and its offset is printed, which points at
            // the field that was touched.
            QVERIFY2(before[i] == after[i], qPrintable(QStringLiteral("byte %1").arg(i)));
        }
    }
}

void DeviceDialogsTest::serialFormatBoxesChangeNothing()
{
    auto d = OpenDialog();
    QCOMPARE(Find<QComboBox>(d.get(), CDevInf::IdParity)->currentText(), QStringLiteral("无"));
    QCOMPARE(Find<QComboBox>(d.get(), CDevInf::IdDataBits)->currentText(), QStringLiteral("8"));
    QCOMPARE(Find<QComboBox>(d.get(), CDevInf::IdStopBits)->currentText(), QStringLiteral("1"));
    d->OnSet();
    // The reference is taken after a first OnSet, so whatever that call itself rewrites is in both
    // images. The second round then differs only in the three serial format boxes.
    const ConverterSettings once = m_block;
    auto again = OpenDialog();
    Find<QComboBox>(again.get(), CDevInf::IdParity)->setCurrentIndex(2);
    Find<QComboBox>(again.get(), CDevInf::IdDataBits)->setCurrentIndex(0);
    Find<QComboBox>(again.get(), CDevInf::IdStopBits)->setCurrentIndex(1);
    again->OnSet();
    QVERIFY(SameBytes(m_block, once));
}

void DeviceDialogsTest::onlyCancelMarksTheDialogCancelled_data()
{
    QTest::addColumn<QString>("way");
    QTest::addColumn<bool>("cancelled");
    // Cancelled() being false does not mean the values were applied: the close box, Esc and Enter
    // also leave it false while the block stays as it was.
    QTest::newRow("取消") << "cancel" << true;
    QTest::newRow("close box") << "close" << false;
    QTest::newRow("Esc") << "escape" << false;
    QTest::newRow("Enter") << "enter" << false;
}

void DeviceDialogsTest::onlyCancelMarksTheDialogCancelled()
{
    QFETCH(QString, way);
    QFETCH(bool, cancelled);
    const ConverterSettings read = m_block;
    CDevInf dialog(m_block, m_names);
    dialog.SetMac(Mac);
    // exec() does not return until the dialog closes, so the steps are queued beforehand and run
    // once its event loop starts. Capturing by reference works because this function is still
    // inside exec() at that time. A failing QVERIFY in here leaves the lambda only, not the test.
    QTimer::singleShot(0, &dialog, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        QVERIFY(modal == &dialog);
        // Typing in a field changes nothing unless 设置 converts it.
        Find<QLineEdit>(&dialog, CDevInf::IdLocalPort)->setText(QStringLiteral("9"));
        Find<QLineEdit>(&dialog, CDevInf::IdLocalPort)->setFocus();
        if (way == "cancel") {
            Find<QPushButton>(&dialog, CDevInf::IdCancelButton)->click();
        } else if (way == "close") {
            dialog.close();
        } else if (way == "escape") {
            QTest::keyClick(&dialog, Qt::Key_Escape);
        } else {
            // Enter inside a field closes the dialog without converting anything, unlike a click
            // on the set button.
            QTest::keyClick(Find<QLineEdit>(&dialog, CDevInf::IdLocalPort), Qt::Key_Return);
        }
    });
    dialog.exec();
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.Cancelled(), cancelled);
    QVERIFY(SameBytes(m_block, read));
    // OnSet gives a device a record even when no name was typed, so an empty table shows that none
    // of these ways went through it.
    QVERIFY(m_names.Head() == nullptr);
}

void DeviceDialogsTest::viewOnlyShowsEverythingReadOnly()
{
    // The table holds names as GBK bytes, while the dialog shows them as Unicode text.
    m_names.StoreDeviceName(Mac, gbk::FromUtf8("一号泵"));
    auto d = OpenDialog(true);
    QCOMPARE(Find<QLineEdit>(d.get(), CDevInf::IdDeviceName)->text(), QStringLiteral("一号泵"));
    for (int id : {CDevInf::IdLocalPort, CDevInf::IdByteTimeout, CDevInf::IdMaxPacketLength,
                   CDevInf::IdRemotePort, CDevInf::IdDeviceName, CDevInf::IdModel}) {
        // Text fields are made read-only, whereas the combos, radio buttons and address fields
        // checked below are disabled outright.
        QVERIFY2(Find<QLineEdit>(d.get(), id)->isReadOnly(), qPrintable(QString::number(id)));
    }
    for (int id :
         {CDevInf::IdWorkMode, CDevInf::IdDhcp, CDevInf::IdGateway, CDevInf::IdRemoteIp,
          CDevInf::IdSubnetMask, CDevInf::IdIpAddress, CDevInf::IdBaudRate, CDevInf::IdStopBits,
          CDevInf::IdTarvikMode, CDevInf::IdNormalMode, CDevInf::IdDataBits, CDevInf::IdParity}) {
        QVERIFY2(!Find<QWidget>(d.get(), id)->isEnabled(), qPrintable(QString::number(id)));
    }
    QVERIFY(Find<QPushButton>(d.get(), CDevInf::IdSetButton)->isEnabled());
    QVERIFY(Find<QPushButton>(d.get(), CDevInf::IdCancelButton)->isEnabled());
    Find<QPushButton>(d.get(), CDevInf::IdSetButton)->click();
    QVERIFY(!d->isVisible());
    // Even in view-only mode the set button closes the dialog and writes the name file, which init
    // had removed.
    QVERIFY(QFileInfo::exists(DeviceNameFileName));
}

void DeviceDialogsTest::nameIsShownStoredAndSaved()
{
    // A record for another device, there to show that saving this device's name keeps the rest of
    // the table.
    m_names.StoreDeviceName("OTHER", "x");
    {
        auto d = OpenDialog();
        QCOMPARE(Find<QLineEdit>(d.get(), CDevInf::IdDeviceName)->text(), QString());
        d->OnSet();
    }
    // A device without a record gets one, with an empty name when none was typed.
    QVERIFY(m_names.FindDeviceName(Mac));
    QCOMPARE(m_names.FindDeviceName(Mac)->name[0], '\0');
    {
        auto d = OpenDialog();
        Find<QLineEdit>(d.get(), CDevInf::IdDeviceName)->setText(QStringLiteral("泵站A"));
        d->OnSet();
    }
    // A second table loaded from the file checks what was really written; m_names would hold the
    // new name even if the save had failed.
    DeviceNameTable reloaded;
    reloaded.LoadDeviceNames(DeviceNameFileName);
    const DeviceNameEntry* entry = reloaded.FindDeviceName(Mac);
    QVERIFY(entry);
    QCOMPARE(QByteArray(entry->name), QByteArray(gbk::FromUtf8("泵站A").c_str()));
    QVERIFY(reloaded.FindDeviceName("OTHER"));
    QVERIFY(m_boxes.isEmpty());
}

void DeviceDialogsTest::nameTakesAtMostFifteenGbkBytes()
{
    auto d = OpenDialog();
    auto* name = Find<QLineEdit>(d.get(), CDevInf::IdDeviceName);
    name->setFocus();
    TypeText(name, QStringLiteral("abc一二三四五六七八"));
    // 3 + 2 × 6 = 15 bytes: the seventh character would split.
    QCOMPARE(name->text(), QStringLiteral("abc一二三四五六"));
    // The text is already 15 bytes, so one more byte at the front is refused, and no character is
    // pushed off the end to make room.
    QTest::keyClick(name, Qt::Key_Home);
    QTest::keyClicks(name, QStringLiteral("z"));
    QCOMPARE(name->text(), QStringLiteral("abc一二三四五六"));
    name->clear();
    // A paste that is merely too long is shortened: of these 20 characters the first 15 go in.
    // Once the field is full, the insert in the middle below changes nothing.
    name->insert(QStringLiteral("0123456789ABCDEFGHIJ"));
    QCOMPARE(name->text(), QStringLiteral("0123456789ABCDE"));
    name->setCursorPosition(2);
    name->insert(QStringLiteral("xy"));
    QCOMPARE(name->text(), QStringLiteral("0123456789ABCDE"));
}

void DeviceDialogsTest::nameRefusesCharactersGbkLacksAndSaysWhy()
{
    auto d = OpenDialog();
    auto* name = Find<QLineEdit>(d.get(), CDevInf::IdDeviceName);
    name->setFocus();
    TypeText(name, QStringLiteral("泵"));
    // An emoji is one key press with two UTF-16 units.
    const QString emoji = QStringLiteral("\U0001F600");
    QTest::sendKeyEvent(QTest::Press, name, Qt::Key_unknown, emoji, Qt::NoModifier);
    QTest::sendKeyEvent(QTest::Release, name, Qt::Key_unknown, emoji, Qt::NoModifier);
    QCOMPARE(name->text(), QStringLiteral("泵"));
    QCOMPARE(m_boxes.size(), 1);
    QVERIFY2(m_boxes[0].text.contains(QStringLiteral("GBK")), qPrintable(m_boxes[0].text));
    // A paste that holds one is refused whole.
    name->insert(QStringLiteral("A") + emoji + QStringLiteral("B"));
    QCOMPARE(name->text(), QStringLiteral("泵"));
    QCOMPARE(m_boxes.size(), 2);
    // A full field refuses silently, as before.
    TypeText(name, QStringLiteral("一二三四五六七"));
    // The text starts with 2 bytes and takes six more characters, 2 + 2 × 6 = 14; the seventh
    // would make 16, over the limit of 15.
    QCOMPARE(m_boxes.size(), 2);

    name->setText(QStringLiteral("泵"));
    Find<QPushButton>(d.get(), CDevInf::IdSetButton)->click();
    // The stored name is the character's two GBK bytes, not its three UTF-8 bytes.
    QCOMPARE(QByteArray(m_names.FindDeviceName(Mac)->name), QByteArray("\xB1\xC3"));
}

void DeviceDialogsTest::addressPartsAboveOneByteBecome255AndTheUserIsTold()
{
    auto d = OpenDialog();
    auto* address = Find<IpAddressEdit>(d.get(), CDevInf::IdIpAddress);
    address->SetAddress(0x7F000101);
    // Parts count from 0, so Part(3) is the last one. Selecting its text first makes the typed
    // digits replace the old value.
    address->Part(3)->setFocus();
    address->Part(3)->selectAll();
    QTest::keyClicks(address->Part(3), QStringLiteral("300"));
    // The part is corrected as soon as the typing passes 255, before the set button is pressed,
    // and the box quotes the 300 that was typed.
    QCOMPARE(address->Text(), QStringLiteral("127.0.1.255"));
    QCOMPARE(address->Part(3)->text(), QStringLiteral("255"));
    QCOMPARE(m_boxes.size(), 1);
    QVERIFY2(m_boxes[0].text.contains(QStringLiteral("300")), qPrintable(m_boxes[0].text));
    QCOMPARE(m_boxes[0].icon, MessageBoxIcon::Warning);

    Find<QPushButton>(d.get(), CDevInf::IdSetButton)->click();
    // What is written is what the field showed.
    QCOMPARE(QByteArray(m_block.ipText), QByteArray("127.0.1.255"));
}

void DeviceDialogsTest::failedNameSaveShowsABoxAndStillCloses()
{
    // A directory in the file's place: the save cannot replace it.
    QVERIFY(mkdir(DeviceNameFileName, 0700) == 0);
    auto d = OpenDialog();
    Find<QLineEdit>(d.get(), CDevInf::IdDeviceName)->setText(QStringLiteral("kept"));
    Find<QLineEdit>(d.get(), CDevInf::IdLocalPort)->setText(QStringLiteral("4444"));
    d->OnSet();
    // A failed save costs only the file: the dialog is still accepted, the block has the new port
    // and the table in memory has the new name.
    QCOMPARE(m_boxes.size(), 1);
    QVERIFY(m_boxes[0].text.contains(QStringLiteral("namecom.inf")));
    QCOMPARE(m_boxes[0].icon, MessageBoxIcon::Error);
    QCOMPARE(d->result(), static_cast<int>(QDialog::Accepted));
    QVERIFY(!d->Cancelled());
    QCOMPARE(m_block.localPort, 4444);
    QCOMPARE(QByteArray(m_names.FindDeviceName(Mac)->name), QByteArray("kept"));
}

void DeviceDialogsTest::settingsFollowTheSharedTable()
{
    // Ties the keys of the shared case table to this dialog's controls. The address flag decides
    // whether a value is set as a number in an address field or as text in a line edit.
    const struct
    {
        const char* key;
        int id;
        bool address;
    } controls[] = {
        {"local-port", CDevInf::IdLocalPort, false},
        {"remote-port", CDevInf::IdRemotePort, false},
        {"byte-timeout", CDevInf::IdByteTimeout, false},
        {"max-packet", CDevInf::IdMaxPacketLength, false},
        {"ip", CDevInf::IdIpAddress, true},
        {"remote-ip", CDevInf::IdRemoteIp, true},
        {"gateway", CDevInf::IdGateway, true},
        {"mask", CDevInf::IdSubnetMask, true},
    };
    for (const FieldValueCase& c : FieldValueCases) {
        const QString what = QStringLiteral("%1=%2").arg(c.key, c.value);
        const auto control = std::ranges::find_if(
            controls, [&c](const auto& entry) { return std::string_view(entry.key) == c.key; });
        // A shared case whose key is not listed above fails here, so a new key in FieldValueCases
        // needs an entry in controls.
        QVERIFY2(control != std::end(controls), qPrintable(what));
        // init ran once for the whole slot, so each case restores the block and clears the boxes
        // itself; otherwise an accepted value would carry over into the next case.
        m_block = DeviceBlock();
        m_boxes.clear();
        const ConverterSettings before = m_block;
        auto d = OpenDialog();
        if (control->address) {
            std::uint32_t address = 0;
            QVERIFY2(netaddr::ParseIpv4(c.value, &address), qPrintable(what));
            Find<IpAddressEdit>(d.get(), control->id)->SetAddress(address);
        } else {
            Find<QLineEdit>(d.get(), control->id)->setText(QString::fromLatin1(c.value));
        }
        Find<QPushButton>(d.get(), CDevInf::IdSetButton)->click();
        // The dialog must be closed exactly when the value is taken. A refused value leaves it
        // open with one warning and the block unchanged.
        QVERIFY2(d->isVisible() != c.taken, qPrintable(what));
        QCOMPARE(m_boxes.size(), c.taken ? 0 : 1);
        if (!c.taken) {
            QCOMPARE(m_boxes[0].icon, MessageBoxIcon::Warning);
            QVERIFY2(SameBytes(m_block, before), qPrintable(what));
            d->reject();
        }
    }
}

void DeviceDialogsTest::aRefusedValueKeepsTheDialogOpenAndTheBlock()
{
    const ConverterSettings before = m_block;
    auto d = OpenDialog();
    // The dialog's own conversion comes first: 70000abc is 70000, which no port is.
    Find<QLineEdit>(d.get(), CDevInf::IdLocalPort)->setText(QStringLiteral("70000abc"));
    // Two fields are wrong at once, and one box has to name both, with the converted number 70000
    // in place of the typed \"70000abc\".
    Find<QLineEdit>(d.get(), CDevInf::IdByteTimeout)->setText(QStringLiteral("-1"));
    Find<QLineEdit>(d.get(), CDevInf::IdDeviceName)->setText(QStringLiteral("kept"));
    Find<QPushButton>(d.get(), CDevInf::IdSetButton)->click();
    QVERIFY(d->isVisible());
    QCOMPARE(m_boxes.size(), 1);
    QVERIFY2(m_boxes[0].text.contains(QStringLiteral("本地端口 70000")),
             qPrintable(m_boxes[0].text));
    QVERIFY2(m_boxes[0].text.contains(QStringLiteral("字节间隔超时 -1")),
             qPrintable(m_boxes[0].text));
    QVERIFY(SameBytes(m_block, before));
    // The name itself was acceptable, yet it is not stored either: one refused value holds back
    // the whole set.
    QVERIFY(!m_names.FindDeviceName(Mac));
    // Put right, it goes through.
    Find<QLineEdit>(d.get(), CDevInf::IdLocalPort)->setText(QStringLiteral("7000"));
    Find<QLineEdit>(d.get(), CDevInf::IdByteTimeout)->setText(QStringLiteral("20"));
    Find<QPushButton>(d.get(), CDevInf::IdSetButton)->click();
    QVERIFY(!d->isVisible());
    QCOMPARE(m_block.localPort, 7000);
    QCOMPARE(m_block.byteTimeoutMs, 20);
    // The name was typed before the refusal and not again, so the open dialog must have kept it
    // for the second press.
    QCOMPARE(QByteArray(m_names.FindDeviceName(Mac)->name), QByteArray("kept"));
}

void DeviceDialogsTest::nameSetFromOutsideTheKeyboardKeepsTheRule_data()
{
    // text is what gets pushed into the field, told is a part of the message that any box raised
    // for it must contain.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("told");
    QTest::newRow("emoji") << QStringLiteral("泵\U0001F600\U0001F600") << QStringLiteral("GBK");
    QTest::newRow("line end") << QStringLiteral("泵\n站") << QStringLiteral("控制字符");
    QTest::newRow("escape") << QStringLiteral("泵\x1b[2J") << QStringLiteral("控制字符");
}

void DeviceDialogsTest::nameSetFromOutsideTheKeyboardKeepsTheRule()
{
    QFETCH(QString, text);
    QFETCH(QString, told);
    auto d = OpenDialog();
    auto* name = Find<QLineEdit>(d.get(), CDevInf::IdDeviceName);
    name->setFocus();
    TypeText(name, QStringLiteral("泵"));
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(name);
    QVERIFY(accessible);
    // Each way a text arrives without the keyboard: the accessibility tree's value and
    // its editable text, and the edit's own setText (an input tool's commit).
    const std::function<void()> ways[] = {
        [&] { accessible->setText(QAccessible::Value, text); },
        [&] {
            // QVERIFY returns from this lambda only; the outer loop then still compares the
            // field's text.
            QVERIFY(accessible->editableTextInterface());
            accessible->editableTextInterface()->insertText(1, text);
        },
        [&] { name->setText(text); },
    };
    // Index of the first box not yet checked, kept across the ways so that each box is looked at
    // once. How many boxes a way raises is left open; only their wording is checked.
    int told_ = 0;
    for (const auto& way : ways) {
        way();
        // The text is refused whole, not filtered: dropping just the line end would have left two
        // characters here.
        QCOMPARE(name->text(), QStringLiteral("泵"));
        for (; told_ < m_boxes.size(); ++told_) {
            QVERIFY2(m_boxes[told_].text.contains(told), qPrintable(m_boxes[told_].text));
        }
    }
    Find<QPushButton>(d.get(), CDevInf::IdSetButton)->click();
    QVERIFY(!d->isVisible());
    QCOMPARE(QByteArray(m_names.FindDeviceName(Mac)->name), QByteArray("\xB1\xC3"));
}

void DeviceDialogsTest::mismatchedPasswordsKeepTheDialogOpen()
{
    CPasswordDlg dialog;
    bool stillOpen = false;
    // Queued before exec(), which blocks until the last step below closes the dialog.
    QTimer::singleShot(0, &dialog, [&] {
        Find<QLineEdit>(&dialog, CPasswordDlg::IdOldPassword)->setText(QStringLiteral("admin"));
        Find<QLineEdit>(&dialog, CPasswordDlg::IdNewPassword)->setText(QStringLiteral("one"));
        Find<QLineEdit>(&dialog, CPasswordDlg::IdConfirmPassword)->setText(QStringLiteral("two"));
        // Id 1 is the button that accepts and id 2 the one that rejects.
        Find<QPushButton>(&dialog, 1)->click();
        // Has to be noted while the loop runs, as the dialog is closed by the time exec() returns.
        stillOpen = dialog.isVisible();
        QCOMPARE(Find<QLineEdit>(&dialog, CPasswordDlg::IdConfirmPassword)->text(),
                 QStringLiteral("two"));
        Find<QPushButton>(&dialog, 2)->click();
    });
    QCOMPARE(dialog.exec(), static_cast<int>(QDialog::Rejected));
    QVERIFY(stillOpen);
    QCOMPARE(m_boxes.size(), 1);
    QCOMPARE(m_boxes[0].text, QStringLiteral("两次新密码输入不一致，请重新输入！"));
    QCOMPARE(m_boxes[0].icon, MessageBoxIcon::None);
    QCOMPARE(m_boxes[0].caption, QStringLiteral("PELRIN"));
    // The old password was filled in too, but neither global is written unless the new passwords
    // match.
    QVERIFY(g_strOldPassword.empty());
    QVERIFY(g_strNewPassword.empty());
}

void DeviceDialogsTest::matchingPasswordsAreAccepted()
{
    CPasswordDlg dialog;
    QTimer::singleShot(0, &dialog, [&] {
        Find<QLineEdit>(&dialog, CPasswordDlg::IdOldPassword)->setText(QStringLiteral("admin"));
        Find<QLineEdit>(&dialog, CPasswordDlg::IdNewPassword)->setText(QStringLiteral("新口令"));
        Find<QLineEdit>(&dialog, CPasswordDlg::IdConfirmPassword)
            ->setText(QStringLiteral("新口令"));
        // Here Enter does accept the dialog, unlike in the settings dialog.
        QTest::keyClick(Find<QLineEdit>(&dialog, CPasswordDlg::IdConfirmPassword), Qt::Key_Return);
    });
    QCOMPARE(dialog.exec(), static_cast<int>(QDialog::Accepted));
    QVERIFY(m_boxes.isEmpty());
    QCOMPARE(g_strOldPassword, std::string("admin"));
    // Passwords are handed on as GBK bytes, like device names.
    QCOMPARE(g_strNewPassword, gbk::FromUtf8("新口令"));
    for (int id : {CPasswordDlg::IdOldPassword, CPasswordDlg::IdNewPassword,
                   CPasswordDlg::IdConfirmPassword}) {
        QCOMPARE(Find<QLineEdit>(&dialog, id)->echoMode(), QLineEdit::Password);
    }
}

void DeviceDialogsTest::passwordFieldsTakeAtMostSixteenBytes()
{
    CPasswordDlg dialog;
    dialog.show();
    auto* edit = Find<QLineEdit>(&dialog, CPasswordDlg::IdNewPassword);
    edit->setFocus();
    // 19 characters typed, 16 kept.
    QTest::keyClicks(edit, QStringLiteral("0123456789abcdefXYZ"));
    QCOMPARE(edit->text(), QStringLiteral("0123456789abcdef"));
    edit->clear();
    TypeText(edit, QStringLiteral("a一二三四五六七八九"));
    // One byte plus seven characters of two bytes makes 15. The eighth would make 17, so the last
    // byte stays unused instead of holding half a character.
    QCOMPARE(edit->text(), QStringLiteral("a一二三四五六七"));
}

void DeviceDialogsTest::aPasswordSetPastTheValidatorIsRefused()
{
    CPasswordDlg dialog;
    dialog.show();
    Find<QLineEdit>(&dialog, CPasswordDlg::IdOldPassword)->setText(QStringLiteral("admin"));
    // Both fields get the same text, so the box cannot come from the mismatch check. setText does
    // not consult a line edit's validator, which leaves OnOK to turn the emoji down.
    for (int id : {CPasswordDlg::IdNewPassword, CPasswordDlg::IdConfirmPassword}) {
        Find<QLineEdit>(&dialog, id)->setText(QStringLiteral("pw\U0001F600"));
    }
    dialog.OnOK();
    QVERIFY(dialog.isVisible());
    QCOMPARE(m_boxes.size(), 1);
    QVERIFY2(m_boxes[0].text.contains(QStringLiteral("GBK")), qPrintable(m_boxes[0].text));
    QVERIFY(g_strNewPassword.empty());
    dialog.reject();
}

// Supplies main() with a QApplication, which widgets need. The moc include below is required
// because the Q_OBJECT class is defined in this source and not in a header.
QTEST_MAIN(DeviceDialogsTest)
#include "DeviceDialogsTest.moc"
