// The device settings: read them from the device, edit or view them in the dialog,
// write them back.
#include "app/CMainFrame.h"
#include "app/MessageBox.h"
#include "devices/DeviceNameTable.h"
#include "devices/DeviceRecords.h"
#include "devices/ui/CDevInf.h"
#include "devices/ui/SelectedDeviceEntry.h"
#include "platform/setting/setting.h"

#include <QPointer>

namespace {

constexpr std::int32_t ReadTimeoutMs = 2000;
constexpr std::int32_t WriteTimeoutMs = 3000;

// Reads the device's settings into the block; a failure is told in a box.
bool ReadSettings(CMainFrame& frame, const DeviceEntry& device)
{
    if (GetConvSetting(&device, &g_converterSettings, 1, ReadTimeoutMs) == 0) {
        ShowMessageBox(&frame, QStringLiteral("获取设备信息出错，请检查设备连接！"));
        return false;
    }
    return true;
}

} // namespace

void CMainFrame::OnDeviceSettings()
{
    DeviceEntry* device = SelectedDeviceEntry(*this);
    if (!device || !ReadSettings(*this, *device)) {
        return;
    }
    QPointer<CDevInf> dialog = new CDevInf(g_converterSettings, g_deviceNameTable, this);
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
    if (SetConvSetting(device, &g_converterSettings, 1, WriteTimeoutMs) != 0) {
        m_deviceLog.Append(QStringLiteral("设备参数设置成功！\r\n"));
    } else {
        ShowMessageBox(this, QStringLiteral("设置设备信息出错，请检查设备连接！"));
    }
}

void CMainFrame::OnViewDeviceParams()
{
    DeviceEntry* device = SelectedDeviceEntry(*this);
    if (!device || !ReadSettings(*this, *device)) {
        return;
    }
    QPointer<CDevInf> dialog = new CDevInf(g_converterSettings, g_deviceNameTable, this);
    dialog->SetMac(device->macText);
    dialog->SetViewOnly();
    dialog->exec();
    delete dialog;
}
