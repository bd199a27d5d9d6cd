#pragma once

#include <QCoreApplication>

class DeviceHost;

// The maintenance of the selected device: restarting it, changing its login password
// and opening its web page in the user's browser.
class MaintenanceCommands
{
    Q_DECLARE_TR_FUNCTIONS(MaintenanceCommands)

public:
    explicit MaintenanceCommands(DeviceHost& host) : m_host(host) {}

    void ResetDevice();
    void ChangePassword();
    void OpenWebPage();

private:
    DeviceHost& m_host;
};
