/*
 * Shows one device's settings record in a dialog and converts the controls back into that same
 * record, which the caller owns and shares by reference. The constructor finds the controls and
 * connects them, and exec() refills them from the record before each run, so SetMac and
 * SetViewOnly have to come before it. While the dialog runs, the work mode and DHCP boxes decide
 * which address and port fields are enabled. Only OnSet copies the controls into the record; it
 * also stores the device's local name under its MAC text and then closes the dialog.
 */
#include "devices/ui/CDevInf.h"

#include "controls/DialogBuilder.h"
#include "controls/IpAddressEdit.h"
#include "core/GbkText.h"
#include "devices/AddressText.h"
#include "devices/DeviceNameTable.h"
#include "devices/DeviceRecords.h"
#include "devices/IntegerText.h"
#include "devices/SettingChoices.h"
#include "devices/ui/GbkLengthValidator.h"
#include "resources/DialogTemplates.h"
#include "resources/ResourceIds.h"
#include "uicommon/MessageBox.h"
#include "uicommon/SystemReason.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <cstring>

namespace {

QString Text(std::string_view choice)
{
    return QString::fromUtf8(choice.data(), static_cast<qsizetype>(choice.size()));
}

// The current text of a box is compared with these strings to pick a row, so the items in the
// dialog template must be spelled exactly alike.
const QString Enable = Text(fields::DhcpEnabledText);
const QString Disable = Text(fields::DhcpDisabledText);
const QString TcpServerText = Text(fields::WorkModeText(WorkModeTcpServer));
const QString TcpClientText = Text(fields::WorkModeText(WorkModeTcpClient));
const QString Udp = Text(fields::WorkModeText(WorkModeUdp));

// Items always selected in the serial-format boxes, whose values the block lacks.
constexpr int ParityNone = 0;
// A position in the box's list, not a number of bits: 2 selects the third item, so the order of
// the template's items matters.
constexpr int DataBitsEight = 2;
constexpr int StopBitsOne = 0;

// Gives null both for an id the template lacks and for a control of another class. The constructor
// uses several results at once without a check, so template and ids must agree.
template <typename T> T* Control(const QHash<int, QWidget*>& controls, int id)
{
    return qobject_cast<T*>(controls.value(id));
}

QString Decimal(std::int32_t value)
{
    return QString::fromStdString(fields::FormatInteger(value));
}

// The parser gets GBK bytes, as all record text is GBK. Digits are the same bytes in UTF-8, which
// is why OnSet can hand the baud rate text over directly.
std::int32_t Integer(const QLineEdit* edit)
{
    return fields::ParseInteger(gbk::FromUtf8(edit->text().toStdString()));
}

} // namespace

CDevInf::CDevInf(ConverterSettings& settings, DeviceNameTable& names, QWidget* parent)
    : QDialog(parent), m_settings(settings), m_names(names)
{
    const auto c = BuildDialog(*res::FindDialogTemplate(res::IDD_DEVICE_SETTINGS), this);
    m_model = Control<QLineEdit>(c, IdModel);
    m_deviceName = Control<QLineEdit>(c, IdDeviceName);
    m_ipAddress = Control<IpAddressEdit>(c, IdIpAddress);
    m_subnetMask = Control<IpAddressEdit>(c, IdSubnetMask);
    m_gateway = Control<IpAddressEdit>(c, IdGateway);
    m_dhcp = Control<QComboBox>(c, IdDhcp);
    m_workMode = Control<QComboBox>(c, IdWorkMode);
    m_localPort = Control<QLineEdit>(c, IdLocalPort);
    m_remoteIp = Control<IpAddressEdit>(c, IdRemoteIp);
    m_remotePort = Control<QLineEdit>(c, IdRemotePort);
    m_baudRate = Control<QComboBox>(c, IdBaudRate);
    m_dataBits = Control<QComboBox>(c, IdDataBits);
    m_parity = Control<QComboBox>(c, IdParity);
    m_stopBits = Control<QComboBox>(c, IdStopBits);
    m_byteTimeout = Control<QLineEdit>(c, IdByteTimeout);
    m_maxPacketLength = Control<QLineEdit>(c, IdMaxPacketLength);
    m_tarvikMode = Control<QRadioButton>(c, IdTarvikMode);
    m_normalMode = Control<QRadioButton>(c, IdNormalMode);

    // A name record holds 15 bytes of GBK text.
    auto* nameValidator = new GbkLengthValidator(DeviceNameMaxBytes, m_deviceName);
    m_deviceName->setValidator(nameValidator);
    // inputRejected also comes when the name is merely full. LastRefusal separates the two cases:
    // a full field stays silent, and only a character without a GBK code brings up the box.
    connect(m_deviceName, &QLineEdit::inputRejected, this, [this, nameValidator] {
        if (nameValidator->LastRefusal() == GbkLengthValidator::Refusal::OutsideCodePage) {
            ShowMessageBox(this,
                           tr("设备名称只能使用 GBK 字符：表情符号等字符无法保存，"
                              "未输入。"),
                           MessageBoxIcon::Warning);
        }
    });
    // An address part above 255 has been set to 255; the user is told so.
    for (IpAddressEdit* edit : {m_ipAddress, m_subnetMask, m_gateway, m_remoteIp}) {
        connect(edit, &IpAddressEdit::OutOfRange, this, [this](const QString& explanation) {
            ShowMessageBox(this, explanation, MessageBoxIcon::Warning);
        });
    }

    // These connections exist before the controls are filled, so OnInitDialog can already trigger
    // both handlers when it changes an index.
    connect(m_workMode, &QComboBox::currentIndexChanged, this, &CDevInf::OnSelchangeWorkMode);
    connect(m_dhcp, &QComboBox::currentIndexChanged, this, &CDevInf::OnSelchangeDhcp);
    connect(Control<QPushButton>(c, IdSetButton), &QPushButton::clicked, this, &CDevInf::OnSet);
    connect(Control<QPushButton>(c, IdCancelButton), &QPushButton::clicked, this,
            &CDevInf::OnCancelButton);
}

// Copies the whole array, so the dialog does not depend on the device entry staying in place. The
// name is looked up in OnInitDialog and stored in StoreName under this text.
void CDevInf::SetMac(const char (&macText)[20])
{
    std::memcpy(m_szMac, macText, sizeof m_szMac);
}

int CDevInf::exec()
{
    OnInitDialog();
    return QDialog::exec();
}

// The width is passed separately because the array's size is lost once the field arrives as a
// pointer; callers give sizeof of the record's own array.
void CDevInf::ShowAddress(IpAddressEdit* edit, const char* field, std::size_t width)
{
    std::uint32_t address = 0;
    if (fields::ReadAddressField(field, width, &address)) {
        edit->SetAddress(address);
    } else {
        // A text that holds no address shows as a blank field.
        edit->Clear();
    }
}

void CDevInf::OnInitDialog()
{
    m_model->setText(QStringLiteral("RQN2000"));
    if (const DeviceNameEntry* entry =
            m_names.FindDeviceName(gbk::FieldText(m_szMac, sizeof m_szMac))) {
        m_deviceName->setText(
            QString::fromStdString(gbk::ToUtf8(gbk::FieldText(entry->name, sizeof entry->name))));
    }

    // The record's flag is inverted: 0 means DHCP is on and selects item 0, any other value
    // selects item 1. The row is then applied by hand, because selecting the index that is already
    // current emits no signal.
    m_dhcp->setCurrentIndex(m_settings.dhcpOff != 0 ? 1 : 0);
    ApplyDhcpRow(m_dhcp->currentText());
    ShowAddress(m_ipAddress, m_settings.ipText, sizeof m_settings.ipText);
    ShowAddress(m_gateway, m_settings.gatewayText, sizeof m_settings.gatewayText);
    ShowAddress(m_subnetMask, m_settings.maskText, sizeof m_settings.maskText);

    // An unknown mode selects nothing and leaves every port field as it is.
    const std::string_view mode = fields::WorkModeText(m_settings.workMode);
    // findText also answers -1 when the list lacks the text, which clears the selection just as an
    // unknown mode does.
    m_workMode->setCurrentIndex(mode.empty() ? -1 : m_workMode->findText(Text(mode)));
    ApplyWorkModeRow(m_workMode->currentText());

    ShowAddress(m_remoteIp, m_settings.remoteIpText, sizeof m_settings.remoteIpText);
    m_localPort->setText(Decimal(m_settings.localPort));
    m_remotePort->setText(Decimal(m_settings.remotePort));

    if (m_settings.tarvikMode != 0) {
        m_tarvikMode->setChecked(true);
    } else {
        m_normalMode->setChecked(true);
    }

    // A rate the list lacks gives -1 and so no selection; OnSet then skips the field and the
    // device's own rate survives.
    m_baudRate->setCurrentIndex(m_baudRate->findText(Decimal(m_settings.baudRate)));
    m_parity->setCurrentIndex(ParityNone);
    m_dataBits->setCurrentIndex(DataBitsEight);
    m_stopBits->setCurrentIndex(StopBitsOne);

    m_maxPacketLength->setText(Decimal(m_settings.maxPacketLength));
    m_byteTimeout->setText(Decimal(m_settings.byteTimeoutMs));

    m_bCancelled = false;

    // This has to come last: the DHCP and work mode rows above enable controls and would undo it.
    // Line edits become read-only instead of disabled, so their text can still be selected and
    // copied.
    if (m_bViewOnly) {
        for (QLineEdit* edit :
             {m_localPort, m_byteTimeout, m_maxPacketLength, m_remotePort, m_deviceName, m_model}) {
            edit->setReadOnly(true);
        }
        for (QWidget* control : std::initializer_list<QWidget*>{
                 m_workMode, m_dhcp, m_gateway, m_remoteIp, m_subnetMask, m_ipAddress, m_baudRate,
                 m_stopBits, m_tarvikMode, m_normalMode, m_dataBits, m_parity}) {
            control->setEnabled(false);
        }
    }
}

// Enables the fields a mode uses: a TCP server needs only its local port, a TCP client only the
// remote address and port, UDP all three. The match is by text, so the order of the box's items
// does not matter; a text that matches no row changes nothing.
void CDevInf::ApplyWorkModeRow(const QString& mode)
{
    struct Row
    {
        const QString& mode;
        bool localPort, remoteIp, remotePort;
    };
    const Row rows[] = {{TcpServerText, true, false, false},
                        {TcpClientText, false, true, true},
                        {Udp, true, true, true}};
    for (const Row& row : rows) {
        if (row.mode == mode) {
            m_localPort->setEnabled(row.localPort);
            m_remoteIp->setEnabled(row.remoteIp);
            m_remotePort->setEnabled(row.remotePort);
        }
    }
}

// With DHCP on, the address, mask and gateway are disabled but keep what they show, so switching
// back brings the same values up again.
void CDevInf::ApplyDhcpRow(const QString& dhcp)
{
    if (dhcp != Enable && dhcp != Disable) {
        return;
    }
    // A static address is typed in; DHCP brings its own.
    const bool staticAddress = dhcp == Disable;
    for (IpAddressEdit* edit : {m_ipAddress, m_subnetMask, m_gateway}) {
        edit->setEnabled(staticAddress);
    }
}

void CDevInf::OnSelchangeWorkMode()
{
    ApplyWorkModeRow(m_workMode->currentText());
}

void CDevInf::OnSelchangeDhcp()
{
    ApplyDhcpRow(m_dhcp->currentText());
}

// Disabled fields are converted too, so a port or address the current mode does not use goes back
// as shown. Data bits, parity and stop bits are not read, since the record has no place for them.
void CDevInf::OnSet()
{
    // No selection leaves the field as it was.
    fields::DhcpOffFromText(m_dhcp->currentText().toStdString(), &m_settings.dhcpOff);
    // A blank address field reads as the address 0.
    fields::WriteAddressField(m_settings.ipText, m_ipAddress->Address());
    fields::WriteAddressField(m_settings.gatewayText, m_gateway->Address());
    fields::WriteAddressField(m_settings.maskText, m_subnetMask->Address());

    fields::WorkModeFromText(m_workMode->currentText().toStdString(), &m_settings.workMode);
    fields::WriteAddressField(m_settings.remoteIpText, m_remoteIp->Address());
    m_settings.localPort = Integer(m_localPort);
    m_settings.remotePort = Integer(m_remotePort);
    m_settings.tarvikMode = m_tarvikMode->isChecked() ? 1 : 0;
    // Without this check an unlisted rate, shown as no selection, would be replaced by whatever an
    // empty text parses to.
    if (m_baudRate->currentIndex() >= 0) {
        m_settings.baudRate = fields::ParseInteger(m_baudRate->currentText().toStdString());
    }
    m_settings.maxPacketLength = Integer(m_maxPacketLength);
    m_settings.byteTimeoutMs = Integer(m_byteTimeout);

    // The name is stored while the dialog still stands, so a box about a failed save
    // shows over it; the dialog closes and the settings are written all the same.
    StoreName();
    accept();
}

// Puts the name into the shared table first and then saves the table to its file. A failed save is
// only reported; nothing is returned, so OnSet goes on to close the dialog.
void CDevInf::StoreName()
{
    m_names.StoreDeviceName(gbk::FieldText(m_szMac, sizeof m_szMac),
                            gbk::FromUtf8(m_deviceName->text().toStdString()));
    std::string error;
    if (!m_names.SaveDeviceNames(DeviceNameFileName, &error)) {
        // The error text names the file.
        ShowMessageBox(this,
                       tr("设备名称无法保存：%1").arg(SystemReason(QString::fromStdString(error))),
                       MessageBoxIcon::Error);
    }
}

void CDevInf::OnCancelButton()
{
    // The result of exec() cannot tell this button from Esc or the close box, which reject as
    // well, so the caller asks Cancelled() instead.
    m_bCancelled = true;
    reject();
}

// On a focused push button Enter acts as a click, so on the set button it runs OnSet. Anywhere
// else it calls accept() directly, without OnSet, and the record keeps its values. Returning here
// keeps QDialog from also clicking its default button.
void CDevInf::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (auto* button = qobject_cast<QPushButton*>(focusWidget())) {
            button->click();
        } else {
            accept();
        }
        return;
    }
    QDialog::keyPressEvent(event);
}
