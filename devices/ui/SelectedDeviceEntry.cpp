/*
 * Maps the list's selected row to its entry in the shared device table.
 */
#include "devices/ui/SelectedDeviceEntry.h"

#include "devices/DeviceRecords.h"
#include "devices/ui/DeviceHost.h"
#include "uicommon/ListMode.h"
#include "uicommon/LogChannel.h"

#include <QCoreApplication>
#include <QString>

DeviceEntry* SelectedDeviceEntry(DeviceHost& host)
{
    const int row = host.SelectedRow();
    // Rows index the table directly, so a row counts only while devices are listed.
    if (ListMode != DeviceListMode || row < 0 || row >= g_deviceTable.count) {
        host.DeviceLog().Append(
            QCoreApplication::translate("SelectedDeviceEntry", "请选择好要设置的设备\r\n"));
        return nullptr;
    }
    return &g_deviceTable.entries[row];
}
