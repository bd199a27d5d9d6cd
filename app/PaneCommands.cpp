// The View menu's pane toggles and the tray commands of the main frame.
#include "app/CMainFrame.h"

#include "app/tray/CTrayIcon.h"
#include "app/tray/NotifyIconData.h"
#include "controls/CCoolBar.h"
#include "resources/ResourceIds.h"
#include "uicommon/MessageBox.h"

#include <QAction>

void CMainFrame::TogglePane(CCoolBar* pane, int commandId)
{
    // The mark and the pane flip together, the pane judged by its real visibility.
    QAction* item = ViewMenuItem(commandId);
    item->setChecked(!item->isChecked());
    pane->setVisible(!pane->isVisible());
}

void CMainFrame::OnToggleInfoPane()
{
    TogglePane(m_systemInfoPane, res::ID_TOGGLE_INFO_PANE);
}

void CMainFrame::OnToggleDeviceView()
{
    TogglePane(m_deviceViewPane, res::ID_TOGGLE_DEVICE_VIEW);
}

void CMainFrame::OnHideToTray()
{
    hide();
    m_trayIcon->BindWindow(this, TrayCallbackMessage);
    std::string why;
    if (!m_trayIcon->SetIconResource(res::IDR_MAINFRAME, &why)) {
        // Without an icon in the notification area the window would have no way back.
        show();
        ShowMessageBox(this, tr("无法隐藏到托盘：%1").arg(QString::fromStdString(why)),
                       MessageBoxIcon::Warning);
    }
}

void CMainFrame::OnOpenWindow()
{
    showNormal();
    raise();
    activateWindow();
}

void CMainFrame::OnTrayExit()
{
    close();
}

int CMainFrame::OnTrayCallback(unsigned iconId, unsigned event)
{
    return m_trayIcon->HandleNotification(iconId, event);
}

int CMainFrame::OnTrayMessage(unsigned message, unsigned iconId, unsigned event)
{
    return message == TrayCallbackMessage ? OnTrayCallback(iconId, event) : 0;
}

void CMainFrame::OnTrayCommand(int commandId)
{
    OnCmdMsg(commandId);
}
