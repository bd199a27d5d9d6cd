#include "devices/ui/SelectedDeviceEntry.h"

#include "app/CMainFrame.h"
#include "app/CPELRINView.h"
#include "app/ListMode.h"
#include "devices/DeviceRecords.h"

DeviceEntry* SelectedDeviceEntry(CMainFrame& frame)
{
    const int row = frame.View()->SelectedRow();
    if (ListMode != DeviceListMode || row < 0 || row >= g_deviceTable.count) {
        frame.DeviceLog().Append(QStringLiteral("请选择好要设置的设备\r\n"));
        return nullptr;
    }
    return &g_deviceTable.entries[row];
}
