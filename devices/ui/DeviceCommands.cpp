#include "devices/ui/DeviceCommands.h"

#include "devices/DeviceNameTable.h"
#include "devices/DeviceOperations.h"
#include "devices/DeviceRecords.h"
#include "devices/ui/CDevInf.h"
#include "devices/ui/ConfigurationNotice.h"
#include "devices/ui/DeviceHost.h"
#include "devices/ui/SelectedDeviceEntry.h"
#include "uicommon/BusyCursor.h"
#include "uicommon/ListMode.h"
#include "uicommon/LogChannel.h"

#include <QPointer>

void DeviceCommands::Search()
{
    LogChannel& log = m_host.DeviceLog();
    log.AppendWithoutScroll(tr("开始搜索...\r\n"));
    TellConfigurationOnce(log);
    // The search blocks the window for its whole timeout: paint the start line now so
    // the user sees that it runs.
    log.PaintNow();

    WhileBusy([] { return devops::Search(g_deviceTable); });

    if (g_deviceTable.count != 0) {
        log.Append(tr("找到%1个设备\r\n").arg(g_deviceTable.count));
    } else {
        log.Append(tr("没有找到设备\r\n"));
    }
    ListMode = DeviceListMode;
    m_host.ShowDeviceList();
}

bool DeviceCommands::ReadSettings(const DeviceEntry& device)
{
    const bool read = WhileBusy([&] { return devops::ReadSettings(device, &g_converterSettings); });
    if (!read) {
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
    const bool written =
        WhileBusy([&] { return devops::WriteSettings(*device, g_converterSettings); });
    if (written) {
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
