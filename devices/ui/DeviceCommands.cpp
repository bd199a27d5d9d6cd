// The main frame's per-device commands.
#include "app/CMainFrame.h"
#include "devices/ui/SelectedDeviceEntry.h"

void CMainFrame::OnSearch() {}

void CMainFrame::OnDeviceSettings()
{
    if (!SelectedDeviceEntry(*this)) {
        return;
    }
}

void CMainFrame::OnViewDeviceParams()
{
    if (!SelectedDeviceEntry(*this)) {
        return;
    }
}

void CMainFrame::OnResetDevice()
{
    if (!SelectedDeviceEntry(*this)) {
        return;
    }
}

void CMainFrame::OnChangePassword()
{
    if (!SelectedDeviceEntry(*this)) {
        return;
    }
}

void CMainFrame::OnWebSetting()
{
    if (!SelectedDeviceEntry(*this)) {
        return;
    }
}
