// The search: find the devices on the network and show them in the device list.
#include "app/CMainFrame.h"
#include "app/CPELRINView.h"
#include "app/ListMode.h"
#include "devices/DeviceRecords.h"
#include "platform/setting/setting.h"

#include <QPlainTextEdit>
#include <algorithm>
#include <cstring>

namespace {

constexpr std::int32_t SearchTimeoutMs = 1000;

} // namespace

void CMainFrame::OnSearch()
{
    m_deviceLog.AppendWithoutScroll(QStringLiteral("开始搜索...\r\n"));
    // The search blocks the window for its whole timeout: paint the start line now so
    // the user sees that it runs.
    m_deviceLog.Pane()->viewport()->repaint();

    std::memset(g_deviceTable.entries, 0, sizeof g_deviceTable.entries);
    const std::int32_t found =
        FindConverter(g_deviceTable.entries, DeviceTableCapacity, 1, SearchTimeoutMs);
    // The library never answers more than the capacity; a table that trusts it blindly
    // would show rows past its end.
    g_deviceTable.count = std::clamp(found, 0, DeviceTableCapacity);

    if (g_deviceTable.count != 0) {
        m_deviceLog.Append(QStringLiteral("找到%1个设备\r\n").arg(g_deviceTable.count));
    } else {
        m_deviceLog.Append(QStringLiteral("没有找到设备\r\n"));
    }
    ListMode = DeviceListMode;
    m_view->ShowDeviceList();
}
