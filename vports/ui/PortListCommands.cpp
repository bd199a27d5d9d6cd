/*
 * Serves the port list's selected row: the context menu, deletion and the link details. Each
 * command first checks that the list shows ports and that a row is selected, then reads the row's
 * cells. Deletion goes from the refusal check to DeleteVirtualPort, and only once the pair is gone
 * does it drop the link and refill the list.
 */
#include "vports/ui/PortListCommands.h"

#include "controls/MenuBuilder.h"
#include "core/GbkText.h"
#include "resources/Menus.h"
#include "resources/ResourceIds.h"
#include "uicommon/ListMode.h"
#include "uicommon/LogChannel.h"
#include "uicommon/SystemReason.h"
#include "vports/BridgeOwner.h"
#include "vports/PortChanges.h"
#include "vports/PortTable.h"
#include "vports/VComFile.h"
#include "vports/ui/BridgeLinks.h"
#include "vports/ui/BridgeRefusals.h"
#include "vports/ui/LinkTexts.h"
#include "vports/ui/PortHost.h"

#include <QCursor>
#include <QMenu>

namespace {

constexpr int PortNameColumn = 1;
constexpr int StatusColumn = 7;

} // namespace

void PortListCommands::ShowContextMenu(QWidget* parent, const std::function<void(int)>& sendCommand)
{
    const int row = m_host.SelectedRow();
    // The same list widget also shows devices, whose rows must not be read as ports.
    if (ListMode == DeviceListMode || row < 0) {
        return;
    }
    // The state is taken from the cell's text, so the menu fits what the user sees in the row.
    const bool started = m_host.ListItemText(row, StatusColumn) == LinkTexts::RunState(true);
    QMenu* menu = BuildPopupMenu(res::FindMenu(res::IDR_PORT_MENU)->popups[0], parent, sendCommand);
    // Exactly one of the two is greyed: start for a started port, stop for any other.
    FindCommandAction(menu, started ? res::ID_START_BRIDGE : res::ID_STOP_BRIDGE)
        ->setEnabled(false);
    menu->exec(QCursor::pos());
    delete menu;
}

void PortListCommands::DeleteSelectedPort()
{
    const int row = m_host.SelectedRow();
    if (ListMode == DeviceListMode || row < 0) {
        m_host.PortLog().AppendWithoutScroll(tr("请选择好要删除的串口\r\n"));
        return;
    }
    const std::string name = gbk::FromUtf8(m_host.ListItemText(row, PortNameColumn).toStdString());
    // A bridge that runs elsewhere is not ours to end, and the pair is its.
    const VirtualPortEntry* entry = g_portTable.FindPortEntry(name);
    // The holder is looked up only for a port in the table whose bridge this window does not run;
    // with running set, the bridge is ours and deletion may go on.
    if (const auto holder = entry && entry->running == 0 ? PortBridgeHolder(name) : std::nullopt) {
        m_host.ShowMessage(
            BridgeRefusals::DeleteRefused(m_host.ListItemText(row, PortNameColumn), *holder));
        return;
    }
    // The driver first: a pair it keeps (an application has the port open) keeps its
    // entry and its running bridge.
    std::string error;
    // Of the outcomes, PairKept leaves the link and the list as they were. SaveFailed still counts
    // as deleted: the message is shown, and the steps below run as after a success.
    const PortDeletion deletion = DeleteVirtualPort(g_portTable, name, PortTableFileName, &error);
    if (deletion == PortDeletion::PairKept) {
        m_host.ShowMessage(tr("删除该串口失败，请检查是否占用！"), MessageBoxIcon::None,
                           PlatformDefaultCaption());
        return;
    }
    // Dropped only now, so a port whose pair was kept still has its tooltip and its reports. name
    // is a copy and stays usable though the entry may be gone.
    m_links.Removed(name);
    if (deletion == PortDeletion::SaveFailed) {
        m_host.ShowMessage(tr("虚拟串口已删除，但保存失败：%1")
                               .arg(SystemReason(QString::fromLocal8Bit(error.c_str()))),
                           MessageBoxIcon::None, PlatformDefaultCaption());
    }
    ListMode = PortListMode;
    m_host.ShowPortList();
    m_host.PortLog().AppendWithoutScroll(tr("虚拟删除成功\r\n"));
}

void PortListCommands::ShowLinkDetails()
{
    const int row = m_host.SelectedRow();
    if (ListMode == DeviceListMode || row < 0) {
        return;
    }
    const QString port = m_host.ListItemText(row, PortNameColumn);
    QString details = m_links.ToolTip(gbk::FromUtf8(port.toStdString()));
    // Without a link in this window only the status cell is known: a port run by the bridge
    // service gives the single line "连接状态：已开启".
    if (details.isEmpty()) {
        details = LinkTexts::StateLine(m_host.ListItemText(row, StatusColumn));
    }
    m_host.ShowMessage(details, MessageBoxIcon::None, tr("%1 的连接").arg(port));
}
