/*
 * Runs the dialog that adds a virtual port. The constructor builds and connects the controls, then
 * fills them from the device table, the host's first address and the bus listing. The mode decides
 * which address and port fields are enabled and, on OK, which are read. OnOK gathers the input
 * into a NewPort, checks it and has AddVirtualPort create the port and save the table. Invalid
 * input or a refused pair leaves the dialog open, while a failed save still closes it as accepted.
 */
#include "vports/ui/CAddPortDlg.h"

#include "controls/DialogBuilder.h"
#include "controls/IpAddressEdit.h"
#include "controls/ListCtrl.h"
#include "core/GbkText.h"
#include "devices/AddressText.h"
#include "devices/DeviceRecords.h"
#include "resources/DialogTemplates.h"
#include "resources/ResourceIds.h"
#include "uicommon/MessageBox.h"
#include "uicommon/SystemReason.h"
#include "vports/HostAddress.h"
#include "vports/PortChanges.h"
#include "vports/PortTable.h"
#include "vports/VComFile.h"
#include "vports/VirtualPairDriver.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>

namespace {

// Both bounds are included, so at most 255 - 3 + 1 = 253 names are offered.
constexpr int FirstOfferedPort = 3;
constexpr int LastOfferedPort = 255;

// Compared exactly, capitals included. The port list spells this mode "TCP client", so the two
// texts are not interchangeable.
const QString ClientModeText = QStringLiteral("TCP Client");

// The width bounds the read for a field that is filled to its end without a NUL.
QString FieldString(const char* field, std::size_t width)
{
    return QString::fromStdString(gbk::ToUtf8(gbk::FieldText(field, width)));
}

// Names and addresses are handled as GBK outside the dialog, so input is converted before it is
// checked or stored.
std::string GbkText(const QString& text)
{
    return gbk::FromUtf8(text.toStdString());
}

} // namespace

CAddPortDlg::CAddPortDlg(QWidget* parent) : QDialog(parent)
{
    // The template must supply each control below with the matching type: qobject_cast gives null
    // for any other, and the results are used untested.
    const auto controls = BuildDialog(*res::FindDialogTemplate(res::IDD_ADD_PORT), this);
    m_deviceList = qobject_cast<ListCtrl*>(controls.value(IdDeviceList));
    m_localAddress = qobject_cast<IpAddressEdit*>(controls.value(IdLocalAddress));
    m_localPort = qobject_cast<QLineEdit*>(controls.value(IdLocalPort));
    m_remotePort = qobject_cast<QLineEdit*>(controls.value(IdRemotePort));
    m_mode = qobject_cast<QComboBox*>(controls.value(IdMode));
    m_remoteAddress = qobject_cast<IpAddressEdit*>(controls.value(IdRemoteAddress));
    m_portName = qobject_cast<QComboBox*>(controls.value(IdPortName));

    connect(qobject_cast<QPushButton*>(controls.value(1)), &QPushButton::clicked, this,
            &CAddPortDlg::OnOK);
    connect(qobject_cast<QPushButton*>(controls.value(2)), &QPushButton::clicked, this,
            &QDialog::reject);
    connect(m_deviceList, &QAbstractItemView::clicked, this, &CAddPortDlg::OnDeviceListClick);
    // Only the user's choice from the list: typing into the field changes nothing.
    connect(m_mode, &QComboBox::activated, this, &CAddPortDlg::OnModeSelChange);
    // Has to come after the lookups above, as it fills the controls through these members.
    OnInitDialog();
}

void CAddPortDlg::OnInitDialog()
{
    // Column widths are shares of this, rounded down: a width of 660 gives 55, 120, 203 and 220,
    // together 598, which leaves 62 free.
    const int w = m_deviceList->width();
    const struct
    {
        const char* heading;
        int width;
    } columns[] = {{"NO.", w / 12},
                   {QT_TR_NOOP("型号"), (2 * w) / 11},
                   {QT_TR_NOOP("IP地址"), (4 * w) / 13},
                   {QT_TR_NOOP("MAC地址"), w / 3}};
    for (int i = 0; i < 4; ++i) {
        // QT_TR_NOOP only marks the headings for translation; the lookup happens here.
        m_deviceList->InsertColumn(i, tr(columns[i].heading));
        m_deviceList->SetColumnWidth(i, columns[i].width);
    }

    // A change made by code does not emit activated, so OnModeSelChange does not run; the fields
    // are set by the direct SetEndpointEnabled call further down.
    m_mode->setCurrentIndex(0);
    m_added = 0;

    // Keeps the loop inside the entries whatever the count says; a negative one gives no rows.
    const int count = std::clamp(g_deviceTable.count, 0, DeviceTableCapacity);
    for (int i = 0; i < count; ++i) {
        const DeviceEntry& device = g_deviceTable.entries[i];
        m_deviceList->InsertItem(i, QString::number(i + 1));
        // The same fixed text for each device; only the two addresses come from the entry.
        m_deviceList->SetItemText(i, 1, QStringLiteral("RQN-2000"));
        m_deviceList->SetItemText(i, 2, FieldString(device.ipText, sizeof device.ipText));
        m_deviceList->SetItemText(i, 3, FieldString(device.macText, sizeof device.macText));
    }

    std::uint32_t host = 0;
    if (!FirstHostAddress(host)) {
        // The local address stays blank, nothing is disabled, no name is offered.
        return;
    }
    m_localAddress->SetAddress(host);
    SetEndpointEnabled(true);

    (void)ListBusPorts(); // names found before a failure are still left out
    for (int n = FirstOfferedPort; n <= LastOfferedPort; ++n) {
        const std::string name = "COM" + std::to_string(n);
        // With COM3 and COM5 on the bus, the offer starts COM4, COM6, COM7.
        if (!IsBusPortName(name)) {
            m_portName->addItem(QString::fromStdString(name));
        }
    }
    // If all names are taken, -1 leaves the box without a selection.
    m_portName->setCurrentIndex(m_portName->count() > 0 ? 0 : -1);
}

// A client needs the address and port it connects to, a server those it listens on, so one pair is
// enabled and the other disabled. Disabled fields keep their text, which Port() does not read.
void CAddPortDlg::SetEndpointEnabled(bool client)
{
    m_remoteAddress->setEnabled(client);
    m_remotePort->setEnabled(client);
    m_localAddress->setEnabled(!client);
    m_localPort->setEnabled(!client);
}

void CAddPortDlg::OnModeSelChange(int index)
{
    // A text that is neither of the two modes leaves the fields as they are.
    const QString mode = m_mode->itemText(index);
    if (mode == ClientModeText) {
        SetEndpointEnabled(true);
    } else if (mode == QStringLiteral("TCP Server")) {
        SetEndpointEnabled(false);
    }
}

void CAddPortDlg::OnDeviceListClick()
{
    const int row = m_deviceList->GetSelectionMark();
    if (row == -1) {
        return;
    }
    std::uint32_t address = 0;
    (void)fields::ParseAddress(GbkText(m_deviceList->GetItemText(row, 2)), &address);
    // Filled in server mode too, although the field is then disabled; the address is there if the
    // user changes to client.
    m_remoteAddress->SetAddress(address);
}

bool CAddPortDlg::IsClientMode() const
{
    // Goes by the text now in the box, so anything but the exact client text counts as a server.
    return m_mode->currentText() == ClientModeText;
}

NewPort CAddPortDlg::Port() const
{
    // Read once, so that mode, address and port text belong to the same choice.
    const bool client = IsClientMode();
    NewPort port;
    port.name = GbkText(m_portName->currentText());
    port.mode = client ? TcpClient : TcpServer;
    port.address = GbkText((client ? m_remoteAddress : m_localAddress)->Text());
    port.portText = GbkText((client ? m_remotePort : m_localPort)->text());
    return port;
}

QString CAddPortDlg::ValidationMessage(const NewPort& port)
{
    // Without a default, a compiler can warn about a new fault that has no message here.
    switch (CheckNewPort(port)) {
    case NewPortFault::None:
        return {};
    case NewPortFault::PortTextEmpty:
        return port.mode == TcpClient ? tr("远程端口号不能为空！") : tr("本地端口号不能为空！");
    case NewPortFault::RemoteAddressBlank:
        return tr("远程IP不能为空！");
    case NewPortFault::InvalidName:
        return tr("虚拟端口名称必须是3到9个英文字母或数字！");
    // Both faults share one text, which names digits as well as the limit of five.
    case NewPortFault::PortTextTooLong:
    case NewPortFault::PortTextNotDecimal:
        return tr("端口号不能超过5位数字！");
    }
    return {};
}

void CAddPortDlg::OnOK()
{
    // The same copy is checked and then added, so what passed the check is what gets created.
    const NewPort port = Port();
    const QString problem = ValidationMessage(port);
    if (!problem.isEmpty()) {
        ShowMessageBox(this, problem, MessageBoxIcon::None, PlatformDefaultCaption());
        return;
    }
    std::string error;
    const PortAddition addition = AddVirtualPort(g_portTable, port, PortTableFileName, &error);
    // Returning without accept() lets the user pick another name; m_added stays 0.
    if (addition == PortAddition::PairRefused) {
        ShowMessageBox(this,
                       tr("创建虚拟串口%1失败，请检查驱动是否已安装、该串口是否已存在！")
                           .arg(m_portName->currentText()),
                       MessageBoxIcon::None, PlatformDefaultCaption());
        return;
    }
    // Set before the save result is looked at, because the port exists in either case.
    m_added = 1;
    if (addition == PortAddition::SaveFailed) {
        // The port exists and is listed; only the file missed it.
        ShowMessageBox(this,
                       tr("虚拟串口已创建，但保存失败：%1")
                           .arg(SystemReason(QString::fromLocal8Bit(error.c_str()))),
                       MessageBoxIcon::None, PlatformDefaultCaption());
    }
    accept();
}
