#include "devices/ui/DeviceCommands.h"

#include "devices/DeviceNameTable.h"
#include "devices/DeviceOperations.h"
#include "devices/DeviceRecords.h"
#include "devices/ui/CDevInf.h"
#include "devices/ui/ConfigurationNotice.h"
#include "devices/ui/DeviceCall.h"
#include "devices/ui/DeviceHost.h"
#include "devices/ui/SelectedDeviceEntry.h"
#include "devices/ui/StreamedSearch.h"
#include "uicommon/ListMode.h"
#include "uicommon/LogChannel.h"

#include <QPointer>
#include <cstring>

void DeviceCommands::Search()
{
    LogChannel& log = m_host.DeviceLog();
    log.AppendWithoutScroll(tr("开始搜索...\r\n"));
    TellConfigurationOnce(log);

    std::memset(g_deviceTable.entries, 0, sizeof g_deviceTable.entries);
    g_deviceTable.count = 0;
    // The list shows each device as it answers.
    ListMode = DeviceListMode;
    m_host.ShowDeviceList();
    const auto progress = [](int answered) {
        return tr("正在搜索...已找到%1个设备").arg(answered);
    };
    const SearchOutcome outcome =
        SearchWhileWindowAnswers(m_host, progress(0), devops::SearchTimeoutMs, DeviceTableCapacity,
                                 [&](const DeviceEntry& entry, int answered) {
                                     if (g_deviceTable.count < DeviceTableCapacity) {
                                         g_deviceTable.entries[g_deviceTable.count++] = entry;
                                         m_host.ShowNewDevices();
                                     }
                                     m_host.DeviceCallProgress(progress(answered));
                                 });

    if (outcome.cancelled) {
        log.Append(tr("搜索已取消\r\n"));
    }
    if (g_deviceTable.count != 0) {
        log.Append(tr("找到%n个设备\r\n", nullptr, g_deviceTable.count));
    } else {
        log.Append(tr("没有找到设备\r\n"));
    }
    if (outcome.answered > g_deviceTable.count) {
        log.Append(tr("另有%1个设备应答，列表只列出前%2个\r\n")
                       .arg(outcome.answered - g_deviceTable.count)
                       .arg(DeviceTableCapacity));
    }
    ListMode = DeviceListMode;
    m_host.ShowDeviceList();
}

bool DeviceCommands::ReadSettings(const DeviceEntry& device)
{
    const bool read = OffUiThread(m_host, tr("正在读取设备参数..."), [&] {
        return devops::ReadSettings(device, &g_converterSettings);
    });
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
    const bool written = OffUiThread(m_host, tr("正在写入设备参数..."), [&] {
        return devops::WriteSettings(*device, g_converterSettings);
    });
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
