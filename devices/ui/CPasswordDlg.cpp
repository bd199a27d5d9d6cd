#include "devices/ui/CPasswordDlg.h"

#include "controls/DialogBuilder.h"
#include "core/GbkText.h"
#include "devices/DeviceRules.h"
#include "devices/ui/GbkLengthValidator.h"
#include "resources/DialogTemplates.h"
#include "resources/ResourceIds.h"
#include "uicommon/MessageBox.h"

#include <QLineEdit>
#include <QPushButton>
#include <string.h>

std::string g_strOldPassword;
std::string g_strNewPassword;

void WipeSecret(std::string& secret)
{
    // explicit_bzero is used because a plain memset before clear() could be optimised away. It
    // must run first, while size() still gives the length.
    explicit_bzero(secret.data(), secret.size());
    secret.clear();
}

CPasswordDlg::CPasswordDlg(QWidget* parent) : QDialog(parent)
{
    const auto controls = BuildDialog(*res::FindDialogTemplate(res::IDD_PASSWORD), this);
    m_oldPasswordEdit = qobject_cast<QLineEdit*>(controls.value(IdOldPassword));
    m_newPasswordEdit = qobject_cast<QLineEdit*>(controls.value(IdNewPassword));
    m_confirmPasswordEdit = qobject_cast<QLineEdit*>(controls.value(IdConfirmPassword));
    for (QLineEdit* edit : {m_oldPasswordEdit, m_newPasswordEdit, m_confirmPasswordEdit}) {
        // The limit counts GBK bytes, so 16 allows sixteen ASCII characters or eight two-byte
        // ones.
        edit->setValidator(new GbkLengthValidator(MaxPasswordBytes, edit));
    }
    connect(qobject_cast<QPushButton*>(controls.value(1)), &QPushButton::clicked, this,
            &CPasswordDlg::OnOK);
    connect(qobject_cast<QPushButton*>(controls.value(2)), &QPushButton::clicked, this,
            &QDialog::reject);
}

void CPasswordDlg::DoDataExchange()
{
    m_strOldPassword = gbk::FromUtf8(m_oldPasswordEdit->text().toStdString());
    m_strConfirmPassword = gbk::FromUtf8(m_confirmPasswordEdit->text().toStdString());
    m_strNewPassword = gbk::FromUtf8(m_newPasswordEdit->text().toStdString());
}

void CPasswordDlg::OnOK()
{
    // A text set past the validator (an accessibility tool) is held to the device core's
    // rule here, so no '?' in place of a character is ever sent as a password.
    for (const QLineEdit* edit : {m_oldPasswordEdit, m_newPasswordEdit, m_confirmPasswordEdit}) {
        if (devrules::CheckPassword(edit->text().toStdString())) {
            ShowMessageBox(
                this, tr("密码只能使用 GBK 字符，最多 %1 字节，请重新输入！").arg(MaxPasswordBytes),
                MessageBoxIcon::Warning);
            return;
        }
    }
    DoDataExchange();
    const bool confirmed = m_strNewPassword == m_strConfirmPassword;
    if (confirmed) {
        WipeSecret(g_strOldPassword);
        WipeSecret(g_strNewPassword);
        g_strOldPassword = m_strOldPassword;
        g_strNewPassword = m_strNewPassword;
    }
    WipeSecret(m_strOldPassword);
    WipeSecret(m_strNewPassword);
    WipeSecret(m_strConfirmPassword);
    if (!confirmed) {
        ShowMessageBox(this, tr("两次新密码输入不一致，请重新输入！"));
        return;
    }
    accept();
}
