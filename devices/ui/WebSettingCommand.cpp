// Opening the selected device's web page in the user's browser.
#include "app/CMainFrame.h"
#include "app/CPELRINView.h"
#include "app/DesktopServices.h"
#include "controls/ListCtrl.h"
#include "devices/ui/DeviceWebPage.h"
#include "devices/ui/SelectedDeviceEntry.h"

namespace {

constexpr int IpColumn = 2;

} // namespace

void CMainFrame::OnWebSetting()
{
    if (!SelectedDeviceEntry(*this)) {
        return;
    }
    const QString ipText = m_view->List()->GetItemText(m_view->SelectedRow(), IpColumn);
    QUrl url;
    if (!DeviceWebPageUrl(ipText, &url)) {
        m_deviceLog.Append(QStringLiteral("设备IP地址无效，无法打开设备网页\r\n"));
        return;
    }
    // What the browser makes of the page is its own affair: nothing to report.
    OpenUrlWithDesktop(url);
}
