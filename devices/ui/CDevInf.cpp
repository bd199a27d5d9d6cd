/*
 * Moves one device's settings between a settings block and the dialog's controls. exec fills the
 * controls from the block, the two list handlers switch dependent fields on and off, and OnSet
 * reads everything into a copy, has the device rules judge it, and only then updates the block and
 * stores the name. SetMac and SetViewOnly must be called before exec, since the MAC text finds the
 * name and the view-only flag is applied while the controls are filled. The block and the name
 * table are held by reference and must outlive the dialog.
 */
#include "devices/ui/CDevInf.h"

#include "controls/DialogBuilder.h"
#include "controls/IpAddressEdit.h"
#include "core/GbkText.h"
#include "devices/AddressText.h"
#include "devices/DeviceNameTable.h"
#include "devices/DeviceOperations.h"
#include "devices/DeviceRecords.h"
#include "devices/IntegerText.h"
#include "devices/SettingChoices.h"
#include "devices/ui/DeviceRuleText.h"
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
#include <QSignalBlocker>
#include <cstring>

namespace {

// The length is passed along because a string_view need not end in a zero byte.
QString Text(std::string_view choice)
{
    return QString::fromUtf8(choice.data(), static_cast<qsizetype>(choice.size()));
}

// The handlers compare the selected item's text with these strings, so the list items of the
// dialog must read exactly the same; an item that differs would switch no fields.
const QString Enable = Text(fields::DhcpEnabledText);
const QString Disable = Text(fields::DhcpDisabledText);
const QString TcpServerText = Text(fields::WorkModeText(WorkModeTcpServer));
const QString TcpClientText = Text(fields::WorkModeText(WorkModeTcpClient));
const QString Udp = Text(fields::WorkModeText(WorkModeUdp));

// Items always selected in the serial-format boxes, whose values the block lacks.
constexpr int ParityNone = 0;
// These are item positions, not values: eight data bits is the third item of its list, so
// reordering the list means changing the number here.
constexpr int DataBitsEight = 2;
constexpr int StopBitsOne = 0;

// Gives null when the id is absent or its widget has another class. The constructor uses the
// results without a test, so the template must hold each id with the class asked for.
template <typename T> T* Control(const QHash<int, QWidget*>& controls, int id)
{
    return qobject_cast<T*>(controls.value(id));
}

QString Decimal(std::int32_t value)
{
    return QString::fromStdString(fields::FormatInteger(value));
}

// A text without leading digits gives 0, so a port field that was emptied reads as 0, and the port
// rule refuses that in OnSet if the port was different before.
std::int32_t Integer(const QLineEdit* edit)
{
    return fields::ParseInteger(gbk::FromUtf8(edit->text().toStdString()));
}

// The core's rule behind a refusal of the name field that the user is told about; none
// for a full field, which simply takes nothing more.
std::optional<devrules::TextRule> NameRule(GbkLengthValidator::Refusal refusal)
{
    switch (refusal) {
    case GbkLengthValidator::Refusal::OutsideCodePage:
        return devrules::TextRule::OutsideCodePage;
    case GbkLengthValidator::Refusal::ControlCharacter:
        return devrules::TextRule::ControlCharacter;
    case GbkLengthValidator::Refusal::None:
    case GbkLengthValidator::Refusal::NoRoom:
        break;
    }
    return std::nullopt;
}

} // namespace

// Builds and connects the controls but shows no values yet; those come with exec. The handlers are
// therefore already connected when OnInitDialog sets the lists.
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

    // A name record holds 15 bytes of GBK text, and no control character.
    m_nameValidator = new GbkLengthValidator(DeviceNameMaxBytes, m_deviceName,
                                             GbkLengthValidator::Controls::Refused);
    m_deviceName->setValidator(m_nameValidator);
    // Reports what the validator stopped while the user was typing or pasting. A text set from
    // code does not pass the validator and is caught by OnNameChanged instead.
    connect(m_deviceName, &QLineEdit::inputRejected, this, [this] {
        if (const auto rule = NameRule(m_nameValidator->LastRefusal())) {
            ShowMessageBox(this, ruletext::NameRefusal(*rule), MessageBoxIcon::Warning);
        }
    });
    // A text set without the validator (an accessibility tool, an input tool that sets
    // the whole text) is held to the same rule.
    connect(m_deviceName, &QLineEdit::textChanged, this, &CDevInf::OnNameChanged);
    // An address part above 255 has been set to 255; the user is told so.
    for (IpAddressEdit* edit : {m_ipAddress, m_subnetMask, m_gateway, m_remoteIp}) {
        connect(edit, &IpAddressEdit::OutOfRange, this, [this](const QString& explanation) {
            ShowMessageBox(this, explanation, MessageBoxIcon::Warning);
        });
    }

    connect(m_workMode, &QComboBox::currentIndexChanged, this, &CDevInf::OnSelchangeWorkMode);
    connect(m_dhcp, &QComboBox::currentIndexChanged, this, &CDevInf::OnSelchangeDhcp);
    connect(Control<QPushButton>(c, IdSetButton), &QPushButton::clicked, this, &CDevInf::OnSet);
    connect(Control<QPushButton>(c, IdCancelButton), &QPushButton::clicked, this,
            &CDevInf::OnCancelButton);
}

// Copies the whole field, whatever follows the text in it; the readers pass the array's size to
// gbk::FieldText along with it.
void CDevInf::SetMac(const char (&macText)[20])
{
    std::memcpy(m_szMac, macText, sizeof m_szMac);
}

// Each run fills the controls from the block again. Opening the dialog with show or open instead
// would skip that step.
int CDevInf::exec()
{
    OnInitDialog();
    return QDialog::exec();
}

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
        // SetNameText sends no change signal, so a stored name is shown as it is, without being
        // judged and without a message box.
        SetNameText(
            QString::fromStdString(gbk::ToUtf8(gbk::FieldText(entry->name, sizeof entry->name))));
    }

    // The flag is inverted: non-zero means DHCP is off, which must be the second item of the list.
    m_dhcp->setCurrentIndex(m_settings.dhcpOff != 0 ? 1 : 0);
    // Called directly because currentIndexChanged is not sent when the index already has that
    // value, and the fields would then keep the state they had.
    ApplyDhcpRow(m_dhcp->currentText());
    ShowAddress(m_ipAddress, m_settings.ipText, sizeof m_settings.ipText);
    ShowAddress(m_gateway, m_settings.gatewayText, sizeof m_settings.gatewayText);
    ShowAddress(m_subnetMask, m_settings.maskText, sizeof m_settings.maskText);

    // An unknown mode selects nothing and leaves every port field as it is.
    const std::string_view mode = fields::WorkModeText(m_settings.workMode);
    // With no item selected the current text is empty, which matches no row in ApplyWorkModeRow.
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

    // A speed that is not in the list gives index -1, an empty selection, and ReadControls then
    // keeps the speed the block has.
    m_baudRate->setCurrentIndex(m_baudRate->findText(Decimal(m_settings.baudRate)));
    m_parity->setCurrentIndex(ParityNone);
    m_dataBits->setCurrentIndex(DataBitsEight);
    m_stopBits->setCurrentIndex(StopBitsOne);

    m_maxPacketLength->setText(Decimal(m_settings.maxPacketLength));
    m_byteTimeout->setText(Decimal(m_settings.byteTimeoutMs));

    // Cleared for each run, so a cancel in an earlier run does not count for this one.
    m_bCancelled = false;

    // Has to come after the two Apply calls above, which enable fields. Since the work mode and
    // DHCP lists are disabled here as well, the user cannot set off those calls again. Text fields
    // become read-only instead of disabled, though the work mode may already have disabled some.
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

// Enables the fields a work mode uses: a server its own port, a client the address and port of its
// peer, UDP all three. A disabled field keeps its text and ReadControls still reads it, so
// switching modes loses nothing.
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

void CDevInf::ApplyDhcpRow(const QString& dhcp)
{
    // An empty selection leaves the three address fields in the state they have.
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

// The one place that sets the name field from code. The signals are blocked because setText would
// otherwise send textChanged and lead back into OnNameChanged, and m_acceptedName is updated along
// with the field so that the two agree.
void CDevInf::SetNameText(const QString& text)
{
    m_acceptedName = text;
    const QSignalBlocker quiet(m_deviceName);
    m_deviceName->setText(text);
}

// Runs after each change of the name, typed or set from code. Typed text has already passed the
// validator and passes again here; a text set whole is judged here for the first time.
void CDevInf::OnNameChanged(const QString& text)
{
    // validate takes its text by reference and may change it, so it works on a copy that can be
    // compared with the original afterwards.
    QString held = text;
    int position = static_cast<int>(held.size());
    if (m_nameValidator->validate(held, position) != QValidator::Acceptable) {
        // Refused whole: the field goes back to the last text it took.
        held = m_acceptedName;
    }
    // True when the text was refused or when validate altered it. A text that is only too long
    // goes back without a box, since NameRule names no rule for NoRoom.
    if (held != text) {
        SetNameText(held);
        if (const auto rule = NameRule(m_nameValidator->LastRefusal())) {
            ShowMessageBox(this, ruletext::NameRefusal(*rule), MessageBoxIcon::Warning);
        }
        return;
    }
    m_acceptedName = text;
}

void CDevInf::OnSet()
{
    // Starts from the block, so whatever ReadControls does not write keeps its value, and the
    // original stays at hand for the comparison in CheckChanges.
    ConverterSettings edited = m_settings;
    ReadControls(edited);
    // The device core judges what was changed; nothing is kept or written while it
    // refuses a value, and the dialog stays open for it to be put right.
    const std::vector<devrules::Refusal> refusals = devrules::CheckChanges(m_settings, edited);
    if (!refusals.empty()) {
        ShowMessageBox(this,
                       ruletext::Refusals(refusals) + QLatin1Char('\n') + tr("设备参数未设置。"),
                       MessageBoxIcon::Warning);
        return;
    }
    // Judged before the block is updated, so a refused name holds back the settings too and the
    // dialog stays open.
    if (const auto rule = devrules::CheckName(m_deviceName->text().toStdString())) {
        ShowMessageBox(this, ruletext::NameRefusal(*rule), MessageBoxIcon::Warning);
        return;
    }
    // From here on the caller's block holds the new values; both refusals above return before it
    // is touched.
    m_settings = edited;

    // The name is stored while the dialog still stands, so a box about a failed save
    // shows over it; the dialog closes and the settings are written all the same.
    StoreName();
    accept();
}

void CDevInf::ReadControls(ConverterSettings& settings) const
{
    // No selection leaves the field as it was.
    fields::DhcpOffFromText(m_dhcp->currentText().toStdString(), &settings.dhcpOff);
    // A blank address field reads as the address 0.
    fields::WriteAddressField(settings.ipText, m_ipAddress->Address());
    fields::WriteAddressField(settings.gatewayText, m_gateway->Address());
    fields::WriteAddressField(settings.maskText, m_subnetMask->Address());

    fields::WorkModeFromText(m_workMode->currentText().toStdString(), &settings.workMode);
    fields::WriteAddressField(settings.remoteIpText, m_remoteIp->Address());
    // The ports are read even while their fields are disabled; an untouched field gives back the
    // number OnInitDialog showed, so CheckChanges sees no change.
    settings.localPort = Integer(m_localPort);
    settings.remotePort = Integer(m_remotePort);
    settings.tarvikMode = m_tarvikMode->isChecked() ? 1 : 0;
    // Without this test an empty selection would be parsed as 0 and replace a speed the list does
    // not offer.
    if (m_baudRate->currentIndex() >= 0) {
        settings.baudRate = fields::ParseInteger(m_baudRate->currentText().toStdString());
    }
    settings.maxPacketLength = Integer(m_maxPacketLength);
    settings.byteTimeoutMs = Integer(m_byteTimeout);
}

void CDevInf::StoreName()
{
    std::optional<devrules::TextRule> refused;
    std::string error;
    // Saves the name under the device's MAC text. A failure with refused set shows no box, because
    // OnSet has already put the same text through CheckName; the box is for the other failures,
    // such as a file that cannot be written.
    if (!devops::SaveName(m_names, gbk::FieldText(m_szMac, sizeof m_szMac),
                          m_deviceName->text().toStdString(), DeviceNameFileName, &refused,
                          &error) &&
        !refused) {
        // The error text names the file.
        ShowMessageBox(this,
                       tr("设备名称无法保存：%1").arg(SystemReason(QString::fromStdString(error))),
                       MessageBoxIcon::Error);
    }
}

// Esc and the close box end in a rejected dialog as well, so the result of exec cannot tell them
// from this button; the caller has to ask Cancelled.
void CDevInf::OnCancelButton()
{
    m_bCancelled = true;
    reject();
}

void CDevInf::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // A focused button is clicked, so Enter on it runs the same handler as the mouse: OnSet or
        // OnCancelButton.
        if (auto* button = qobject_cast<QPushButton*>(focusWidget())) {
            button->click();
        } else {
            // Closes the dialog without going through OnSet: the controls are not read, the block
            // and the stored name stay as they were, and Cancelled stays false.
            accept();
        }
        return;
    }
    // Other keys keep QDialog's handling; Esc rejects the dialog there without setting
    // m_bCancelled.
    QDialog::keyPressEvent(event);
}
