#pragma once

#include "devices/DeviceRecords.h"

#include <QDialog>
#include <string>

class QLineEdit;

// The new login password of a device, asked twice, and the current one to check it
// against. Each field takes at most 16 GBK bytes, the room a device password has.
class CPasswordDlg : public QDialog
{
    Q_OBJECT

public:
    static constexpr int IdOldPassword = 1027;
    static constexpr int IdNewPassword = 1028;
    static constexpr int IdConfirmPassword = 1029;
    static constexpr std::size_t MaxPasswordBytes = DevicePasswordMaxBytes;

    explicit CPasswordDlg(QWidget* parent = nullptr);

    // 确定: a new password that differs from its confirmation keeps the dialog open
    // with a message box; otherwise the passwords go to the application's two strings.
    void OnOK();

private:
    void DoDataExchange();

    QLineEdit* m_oldPasswordEdit = nullptr;
    QLineEdit* m_newPasswordEdit = nullptr;
    QLineEdit* m_confirmPasswordEdit = nullptr;
    // GBK bytes of the three fields while 确定 is handled.
    std::string m_strOldPassword;
    std::string m_strNewPassword;
    std::string m_strConfirmPassword;
};

// The passwords of the last accepted dialog, GBK bytes, until the change that uses them
// wipes them.
extern std::string g_strOldPassword;
extern std::string g_strNewPassword;

// Overwrites a secret's bytes before emptying it.
void WipeSecret(std::string& secret);
