// The port list's context menu and the deletion of a port.
#include "app/CMainFrame.h"
#include "app/CPELRINApp.h"
#include "app/CPELRINView.h"
#include "app/ListMode.h"
#include "app/MenuBuilder.h"
#include "controls/ListCtrl.h"
#include "resources/Menus.h"
#include "resources/ResourceIds.h"

#include <QCursor>
#include <QMenu>

namespace {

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
}
