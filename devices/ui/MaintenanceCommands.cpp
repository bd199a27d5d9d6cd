#include "devices/ui/MaintenanceCommands.h"

#include "core/GbkText.h"
#include "devices/DeviceRecords.h"
#include "devices/ui/CPasswordDlg.h"
#include "devices/ui/DeviceCall.h"
#include "devices/ui/DeviceHost.h"
#include "devices/ui/DeviceWebPage.h"
#include "devices/ui/SelectedDeviceEntry.h"
#include "platform/setting/setting.h"
#include "uicommon/LogChannel.h"

#include <QPointer>
#include <algorithm>
#include <cstring>
#include <string.h>

namespace {

constexpr std::int32_t ResetTimeoutMs = 1000;
constexpr std::int32_t PasswordTimeoutMs = 2000;
// The device list's column of the IP address.
constexpr int IpColumn = 2;

// The device password's buffer: 16 bytes of text and a NUL, the rest zero. It wipes
// itself, since it holds a secret.
struct PasswordBuffer
{
    char bytes[CPasswordDlg::MaxPasswordBytes + 1] = {};

    ~PasswordBuffer() { Wipe(); }
    void Wipe() { explicit_bzero(bytes, sizeof bytes); }
};

// Runs the password dialog; true when it was left through 确定.
bool AskForPasswords(QWidget* owner)
{
    QPointer<CPasswordDlg> dialog = new CPasswordDlg(owner);
    const bool accepted = dialog->exec() == QDialog::Accepted;
    if (!dialog) {
        return false;
    }
    delete dialog;
    return accepted;
}

// The change itself, once the old password was typed and the device selected.
void ChangeDevicePassword(DeviceHost& host, DeviceEntry& device)
{
    PasswordBuffer buffer;
    const std::int32_t read =
        OffUiThread(host, MaintenanceCommands::tr("正在读取设备密码..."), [&] {
            return GetConvPassword(&device, buffer.bytes, sizeof buffer.bytes, 1,
                                   PasswordTimeoutMs);
        });
    if (read == 0) {
        host.DeviceLog().Append(MaintenanceCommands::tr("获取设备密码失败，请检查连接\r\n"));
        return;
    }
    // The check happens here: the device's current password against the typed one.
    if (gbk::FieldText(buffer.bytes, sizeof buffer.bytes) != g_strOldPassword) {
        host.ShowMessage(MaintenanceCommands::tr("设备密码输入出错"), MessageBoxIcon::Warning);
        return;
    }
    buffer.Wipe();
    std::memcpy(buffer.bytes, g_strNewPassword.data(),
                std::min(g_strNewPassword.size(), CPasswordDlg::MaxPasswordBytes));
    const std::int32_t written =
        OffUiThread(host, MaintenanceCommands::tr("正在修改设备密码..."),
                    [&] { return SetConvPassword(&device, buffer.bytes, 1, PasswordTimeoutMs); });
    if (written != 0) {
        host.DeviceLog().AppendWithoutScroll(MaintenanceCommands::tr("密码修改成功！\r\n"));
    } else {
        host.DeviceLog().AppendWithoutScroll(
            MaintenanceCommands::tr("密码修改失败，请检查连接！\r\n"));
    }
}

} // namespace

void MaintenanceCommands::ResetDevice()
{
    DeviceEntry* device = SelectedDeviceEntry(m_host);
    if (!device) {
        return;
    }
    const std::int32_t reset = OffUiThread(
        m_host, tr("正在重启设备..."), [&] { return ResetConverter(device, 1, ResetTimeoutMs); });
    if (reset != 0) {
        m_host.DeviceLog().Append(tr("设备重启成功\r\n"));
    } else {
        m_host.DeviceLog().Append(tr("设备重启失败，请检查设备连接\r\n"));
    }
}

void MaintenanceCommands::ChangePassword()
{
    // The dialog comes first; the selection is looked at only once it was confirmed.
    if (!AskForPasswords(m_host.Owner())) {
        return;
    }
    if (DeviceEntry* device = SelectedDeviceEntry(m_host)) {
        ChangeDevicePassword(m_host, *device);
    }
    // The typed passwords have done their work; they are not kept.
    WipeSecret(g_strOldPassword);
    WipeSecret(g_strNewPassword);
}

void MaintenanceCommands::OpenWebPage()
{
    if (!SelectedDeviceEntry(m_host)) {
        return;
    }
    const QString ipText = m_host.ListItemText(m_host.SelectedRow(), IpColumn);
    QUrl url;
    if (!DeviceWebPageUrl(ipText, &url)) {
        m_host.DeviceLog().Append(tr("设备IP地址无效，无法打开设备网页\r\n"));
        return;
    }
    // What the browser makes of the page is its own affair: nothing to report.
    m_host.OpenUrl(url);
}
