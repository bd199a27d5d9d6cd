// The View menu's pane toggles and the tray commands of the main frame.
#include "app/CMainFrame.h"

#include "resources/ResourceIds.h"

#include <QAction>
#include <QDockWidget>

void CMainFrame::TogglePane(QDockWidget* pane, int commandId)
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

void CMainFrame::OnHideToTray() {}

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
