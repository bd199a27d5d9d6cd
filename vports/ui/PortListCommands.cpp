// The port list's context menu and the deletion of a port.
#include "app/CMainFrame.h"
#include "app/CPELRINApp.h"
#include "app/CPELRINView.h"
#include "app/ListMode.h"
#include "app/MessageBox.h"
#include "controls/ListCtrl.h"
#include "controls/MenuBuilder.h"
#include "core/GbkText.h"
#include "resources/Menus.h"
#include "resources/ResourceIds.h"
#include "vports/BridgeProcess.h"
#include "vports/PortTable.h"
#include "vports/VComFile.h"
#include "vports/VirtualPairDriver.h"

#include <QCursor>
#include <QMenu>

namespace {

constexpr int PortNameColumn = 1;
constexpr int StatusColumn = 7;

CMainFrame& Frame()
{
    return *CPELRINApp::Instance()->MainFrame();
}

} // namespace

void CPELRINView::OnListContextMenu(const QPoint&)
{
    const int row = SelectedRow();
    if (ListMode == DeviceListMode || row < 0) {
        return;
    }
    const bool started = m_list->GetItemText(row, StatusColumn) == QStringLiteral("已开启");
    QMenu* menu = BuildPopupMenu(res::FindMenu(res::IDR_PORT_MENU)->popups[0], this,
                                 [this](int id) { OnCmdMsg(id); });
    FindCommandAction(menu, started ? res::ID_START_BRIDGE : res::ID_STOP_BRIDGE)
        ->setEnabled(false);
    menu->exec(QCursor::pos());
    delete menu;
}

void CPELRINView::DeleteSelectedPort()
{
    const int row = SelectedRow();
    if (ListMode == DeviceListMode || row < 0) {
        Frame().PortLog().AppendWithoutScroll(QStringLiteral("请选择好要删除的串口\r\n"));
        return;
    }
    const std::string name = gbk::FromUtf8(m_list->GetItemText(row, PortNameColumn).toStdString());
    // The driver first: a pair it keeps (an application has the port open) keeps its
    // entry and its running bridge.
    if (!DeleteVirtualPair(name)) {
        ShowMessageBox(this, QStringLiteral("删除该串口失败，请检查是否占用！"),
                       MessageBoxIcon::None, PlatformDefaultCaption());
        return;
    }
    if (VirtualPortEntry* entry = g_portTable.FindPortEntry(name)) {
        if (entry->running != 0) {
            entry->running = 0;
            TerminateBridge(*entry);
        }
        g_portTable.RemovePortEntry(entry);
    }
    std::string error;
    if (!SavePortTable(g_portTable, kPortTableFileName, &error)) {
        ShowMessageBox(this,
                       QStringLiteral("虚拟串口已删除，但保存失败：%1")
                           .arg(QString::fromLocal8Bit(error.c_str())),
                       MessageBoxIcon::None, PlatformDefaultCaption());
    }
    ListMode = PortListMode;
    ShowPortList();
    Frame().PortLog().AppendWithoutScroll(QStringLiteral("虚拟删除成功\r\n"));
}
