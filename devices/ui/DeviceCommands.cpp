#include "devices/ui/DeviceCommands.h"

#include "devices/DeviceNameTable.h"
#include "devices/DeviceRecords.h"
#include "devices/ui/CDevInf.h"
#include "devices/ui/DeviceHost.h"
#include "devices/ui/SelectedDeviceEntry.h"
#include "platform/setting/setting.h"
#include "uicommon/BusyCursor.h"
#include "uicommon/ListMode.h"
#include "uicommon/LogChannel.h"

#include <QPointer>
#include <algorithm>
#include <cstring>

namespace {

constexpr std::int32_t SearchTimeoutMs = 1000;
constexpr std::int32_t ReadTimeoutMs = 2000;
constexpr std::int32_t WriteTimeoutMs = 3000;

} // namespace

void DeviceCommands::Search()
{
    LogChannel& log = m_host.DeviceLog();
    log.AppendWithoutScroll(tr("开始搜索...\r\n"));
    // The search blocks the window for its whole timeout: paint the start line now so
    // the user sees that it runs.
    log.PaintNow();

    std::memset(g_deviceTable.entries, 0, sizeof g_deviceTable.entries);
    const std::int32_t found = WhileBusy([] {
        return FindConverter(g_deviceTable.entries, DeviceTableCapacity, 1, SearchTimeoutMs);
    });
    // The library never answers more than the capacity; a table that trusts it blindly
    // would show rows past its end.
    g_deviceTable.count = std::clamp(found, 0, DeviceTableCapacity);

    if (g_deviceTable.count != 0) {
        log.Append(tr("找到%n个设备\r\n", nullptr, g_deviceTable.count));
    } else {
        log.Append(tr("没有找到设备\r\n"));
    }
    ListMode = DeviceListMode;
    m_host.ShowDeviceList();
}

bool DeviceCommands::ReadSettings(const DeviceEntry& device)
{
    const std::int32_t read =
        WhileBusy([&] { return GetConvSetting(&device, &g_converterSettings, 1, ReadTimeoutMs); });
    if (read == 0) {
        m_host.ShowMessage(tr("获取设备信息出错，请检查设备连接！"));
        return false;
    }
    return true;
}

void DeviceCommands::EditSettings()
{
    DeviceEntry* device = SelectedDeviceEntry(m_host);
    if (!device || !ReadSettings(*device)) {
        return;
    }
    QPointer<CDevInf> dialog = new CDevInf(g_converterSettings, g_deviceNameTable, m_host.Owner());
    dialog->SetMac(device->macText);
    dialog->exec();
    // The dialog goes with the window if the program was ended while it was open.
    if (!dialog) {
        return;
    }
    const bool cancelled = dialog->Cancelled();
    delete dialog;
    if (cancelled) {
        return;
    }
    const std::int32_t written =
        WhileBusy([&] { return SetConvSetting(device, &g_converterSettings, 1, WriteTimeoutMs); });
    if (written != 0) {
        m_host.DeviceLog().Append(tr("设备参数设置成功！\r\n"));
    } else {
        m_host.ShowMessage(tr("设置设备信息出错，请检查设备连接！"));
    }
}

void DeviceCommands::ViewSettings()
{
    DeviceEntry* device = SelectedDeviceEntry(m_host);
    if (!device || !ReadSettings(*device)) {
        return;
    }
    QPointer<CDevInf> dialog = new CDevInf(g_converterSettings, g_deviceNameTable, m_host.Owner());
    dialog->SetMac(device->macText);
    dialog->SetViewOnly();
    dialog->exec();
    delete dialog;
}
