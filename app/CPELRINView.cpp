#include "app/CPELRINView.h"

#include "app/CPELRINDoc.h"
#include "controls/DialogBuilder.h"
#include "controls/ListCtrl.h"
#include "core/GbkText.h"
#include "devices/DeviceRecords.h"
#include "resources/DialogTemplates.h"
#include "resources/ResourceIds.h"
#include "uicommon/DataFileNotice.h"
#include "uicommon/ListMode.h"
#include "uicommon/LogChannel.h"
#include "vports/BridgeOwner.h"
#include "vports/PortTable.h"
#include "vports/VComFile.h"
#include "vports/ui/LinkTexts.h"
#include "vports/ui/PortHost.h"

#include <QShortcut>
#include <QTimer>

namespace {

constexpr int StatusTimerId = 1;
constexpr int StatusTimerPeriodMs = 1000;
// Either list has at most this many columns; a refill removes them all.
constexpr int MaxListColumns = 8;

constexpr CommandMapEntry<CPELRINView> ViewCommands[] = {
    {res::ID_DELETE_PORT, &CPELRINView::DeleteSelectedPort},
    {res::ID_START_BRIDGE, &CPELRINView::StartBridge},
    {res::ID_STOP_BRIDGE, &CPELRINView::StopBridge},
};

// Table fields are fixed-size GBK arrays, so callers pass the array's size along; the text becomes
// UTF-8 first, which QString can read.
QString FieldString(const char* field, std::size_t width)
{
    return QString::fromStdString(gbk::ToUtf8(gbk::FieldText(field, width)));
}

} // namespace

// Widths are integer shares of w, rounded down: for w = 700 they are 28, 100, 100 and 105.
// Headings are only marked for translation here; ShowDeviceList passes them through tr().
std::vector<ListColumn> DeviceListColumns(int w)
{
    return {{"NO.", w / 25},
            {QT_TRANSLATE_NOOP("CPELRINView", "型号"), (2 * w) / 14},
            {QT_TRANSLATE_NOOP("CPELRINView", "IP地址"), (2 * w) / 14},
            {QT_TRANSLATE_NOOP("CPELRINView", "MAC地址"), (3 * w) / 20}};
}

// For w = 700 the widths are 28, 50, 70, 41, 70, 43, 70 and 46. These eight columns are what
// MaxListColumns has to cover.
std::vector<ListColumn> PortListColumns(int w)
{
    return {{"NO.", w / 25},
            {QT_TRANSLATE_NOOP("CPELRINView", "虚拟端口"), w / 14},
            {QT_TRANSLATE_NOOP("CPELRINView", "本地IP"), w / 10},
            {QT_TRANSLATE_NOOP("CPELRINView", "本地端口"), w / 17},
            {QT_TRANSLATE_NOOP("CPELRINView", "远程IP"), w / 10},
            {QT_TRANSLATE_NOOP("CPELRINView", "远程端口"), w / 16},
            {QT_TRANSLATE_NOOP("CPELRINView", "工作模式"), w / 10},
            {QT_TRANSLATE_NOOP("CPELRINView", "连接状态"), w / 15}};
}

CPELRINView::CPELRINView(CPELRINDoc* document, PortHost& host, QWidget* parent)
    : QScrollArea(parent), m_document(document), m_host(host), m_links(host),
      m_portListCommands(host, m_links), m_bridgeCommands(host, m_links),
      m_statusMonitor(host, m_links)
{
    setObjectName(QStringLiteral("view"));
    setWidgetResizable(false);
    // The list inside takes the focus; the area around it is no stop of its own for Tab.
    setFocusPolicy(Qt::NoFocus);
    auto* form = new QWidget;
    const auto controls = BuildDialog(*res::FindDialogTemplate(res::IDD_FORMVIEW), form);
    m_list = static_cast<ListCtrl*>(controls.value(res::IDC_MAIN_LIST));
    setWidget(form);
    connect(m_list, &QWidget::customContextMenuRequested, this, &CPELRINView::OnListContextMenu);
    connect(&m_links, &BridgeLinks::LinkChanged, this, &CPELRINView::OnLinkChanged);
    // The selected port's link health for whoever cannot hover its row (a key of our own
    // beside the menus').
    auto* details = new QShortcut(m_list);
    details->setKeys(
        {QKeySequence(Qt::ALT | Qt::Key_Return), QKeySequence(Qt::ALT | Qt::Key_Enter)});
    details->setContext(Qt::WidgetShortcut);
    connect(details, &QShortcut::activated, this, [this] { m_portListCommands.ShowLinkDetails(); });
    m_statusTimer = new QTimer(this);
    m_statusTimer->setObjectName(QStringLiteral("statusTimer%1").arg(StatusTimerId));
    m_statusTimer->setInterval(StatusTimerPeriodMs);
    connect(m_statusTimer, &QTimer::timeout, this, &CPELRINView::OnStatusTimer);
}

void CPELRINView::OnInitialUpdate()
{
    // The port table is loaded once per window; a second update would load it twice.
    if (m_initialUpdateDone) {
        return;
    }
    m_initialUpdateDone = true;
    const QString notice =
        DataFileNotice(QString::fromUtf8(PortTableFileName), LoadPortTable(g_portTable));
    if (!notice.isEmpty()) {
        m_host.PortLog().Append(notice);
    }
    ShowDeviceList();
    m_statusTimer->start();
}

bool CPELRINView::OnCmdMsg(int id)
{
    return DispatchCommand<CPELRINView>(*this, ViewCommands, id) || m_document->OnCmdMsg(id);
}

void CPELRINView::ClearList()
{
    m_list->DeleteAllItems();
    // Column 0 is removed each time because the rest move left. After the device list the last
    // four rounds find no column.
    for (int i = 0; i < MaxListColumns; ++i) {
        m_list->DeleteColumn(0);
    }
}

void CPELRINView::ShowDeviceList()
{
    ListMode = DeviceListMode;
    ClearList();
    m_list->setAccessibleName(tr("设备信息"));
    const auto columns = DeviceListColumns(m_list->width());
    for (int i = 0; i < static_cast<int>(columns.size()); ++i) {
        m_list->InsertColumn(i, tr(columns[static_cast<std::size_t>(i)].heading));
        m_list->SetColumnWidth(i, columns[static_cast<std::size_t>(i)].width);
    }
    FillDeviceRows(0, g_deviceTable.count);
}

void CPELRINView::ShowNewDevices()
{
    if (ListMode == DeviceListMode) {
        FillDeviceRows(m_list->rowCount(), g_deviceTable.count);
    }
}

void CPELRINView::FillDeviceRows(int from, int count)
{
    count = std::clamp(count, 0, DeviceTableCapacity);
    m_list->setRowCount(count);
    for (int i = from; i < count; ++i) {
        DeviceEntry& entry = g_deviceTable.entries[i];
        m_list->SetItemText(i, 0, QString::number(i + 1));
        entry.typeWord = ListedDeviceTypeWord;
        m_list->SetItemText(i, 1, QStringLiteral("RQN-2000"));
        m_list->SetItemText(i, 2, FieldString(entry.ipText, sizeof entry.ipText));
        m_list->SetItemText(i, 3, FieldString(entry.macText, sizeof entry.macText));
    }
}

void CPELRINView::ShowPortList()
{
    ListMode = PortListMode;
    ClearList();
    m_list->setAccessibleName(tr("虚拟串口映射"));
    const auto columns = PortListColumns(m_list->width());
    for (int i = 0; i < static_cast<int>(columns.size()); ++i) {
        m_list->InsertColumn(i, tr(columns[static_cast<std::size_t>(i)].heading));
        m_list->SetColumnWidth(i, columns[static_cast<std::size_t>(i)].width);
    }
    m_list->setRowCount(g_portTable.Count());
    int row = 0;
    for (const VirtualPortEntry* e = g_portTable.Head(); e; e = e->next, ++row) {
        m_list->SetItemText(row, 0, QString::number(row + 1));
        m_list->SetItemText(row, 1, FieldString(e->portName, sizeof e->portName));
        m_list->SetItemText(row, 2, FieldString(e->localAddress, sizeof e->localAddress));
        m_list->SetItemText(row, 3, FieldString(e->localPortText, sizeof e->localPortText));
        m_list->SetItemText(row, 4, FieldString(e->remoteAddress, sizeof e->remoteAddress));
        m_list->SetItemText(row, 5, FieldString(e->remotePortText, sizeof e->remotePortText));
        m_list->SetItemText(row, 6,
                            e->mode == TcpClient ? QStringLiteral("TCP client")
                                                 : QStringLiteral("TCP server"));
        // Started: by us, or elsewhere (the bridge service holds the port's device lock).
        const bool started =
            e->running == 1 || PortBridgeHolder(gbk::FieldText(e->portName, sizeof e->portName));
        m_list->SetItemText(row, 7, LinkTexts::RunState(started));
        ShowLinkToolTip(row, FieldString(e->portName, sizeof e->portName));
    }
}

void CPELRINView::ShowLinkToolTip(int row, const QString& port)
{
    const QString tip = m_links.ToolTip(gbk::FromUtf8(port.toStdString()));
    for (int column = 0; column < m_list->columnCount(); ++column) {
        if (QTableWidgetItem* item = m_list->item(row, column)) {
            item->setToolTip(tip);
            // The same for whoever reads the list without a mouse.
            item->setData(Qt::AccessibleDescriptionRole, tip);
        }
    }
}

void CPELRINView::OnLinkChanged(const QString& port)
{
    // In the device list column 1 holds a model, not a port name, so there is nothing to compare.
    if (ListMode != PortListMode) {
        return;
    }
    for (int row = 0; row < m_list->rowCount(); ++row) {
        if (m_list->GetItemText(row, 1) == port) {
            ShowLinkToolTip(row, port);
        }
    }
}

int CPELRINView::SelectedRow() const
{
    return m_list->GetSelectionMark();
}

void CPELRINView::OnListContextMenu(const QPoint&)
{
    // The chosen id enters at the view, so only the view and its document are offered it, not the
    // frame. The click position is not used.
    m_portListCommands.ShowContextMenu(this, [this](int id) { OnCmdMsg(id); });
}

void CPELRINView::DeleteSelectedPort()
{
    m_portListCommands.DeleteSelectedPort();
}

void CPELRINView::StartBridge()
{
    m_bridgeCommands.StartBridge();
}

void CPELRINView::StopBridge()
{
    m_bridgeCommands.StopBridge();
}

// A tick comes about every 1000 ms whichever list is showing, as ListMode is not checked here.
void CPELRINView::OnStatusTimer()
{
    m_statusMonitor.OnTick();
}
