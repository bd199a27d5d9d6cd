#pragma once

class DeviceHost;

// The maintenance of the selected device: restarting it, changing its login password
// and opening its web page in the user's browser.
class MaintenanceCommands
{
public:
    explicit MaintenanceCommands(DeviceHost& host) : m_host(host) {}

    void ResetDevice();
    void ChangePassword();
    void OpenWebPage();

private:
    DeviceHost& m_host;
};
