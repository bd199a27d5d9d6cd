#include "devices/ui/MaintenanceCommands.h"

#include "devices/DeviceOperations.h"
#include "devices/ui/CPasswordDlg.h"
#include "devices/ui/DeviceCall.h"
#include "devices/ui/DeviceHost.h"
#include "devices/ui/DeviceWebPage.h"
#include "devices/ui/SelectedDeviceEntry.h"
#include "uicommon/LogChannel.h"

#include <QPointer>

namespace {

// The device list's column of the IP address.
constexpr int IpColumn = 2;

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
    devops::PasswordOutcome outcome = devops::PasswordOutcome::NotRead;
    // A window closed meanwhile ends the command without a word.
    if (!RunDeviceCall(host, MaintenanceCommands::tr("正在修改设备密码..."), [&] {
            outcome = devops::ChangePassword(device, g_strOldPassword, g_strNewPassword);
        })) {
        return;
    }
    if (outcome == devops::PasswordOutcome::NotRead) {
        host.DeviceLog().Append(MaintenanceCommands::tr("获取设备密码失败，请检查连接\r\n"));
        return;
    }
    if (outcome == devops::PasswordOutcome::WrongPassword) {
        host.ShowMessage(MaintenanceCommands::tr("设备密码输入出错"), MessageBoxIcon::Warning);
        return;
    }
    if (outcome == devops::PasswordOutcome::Changed) {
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
    const bool reset =
        OffUiThread(m_host, tr("正在重启设备..."), [&] { return devops::Restart(*device); });
    if (reset) {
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
