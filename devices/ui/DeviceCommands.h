#pragma once

#include <QCoreApplication>

class DeviceHost;
struct DeviceEntry;

// The device commands: the search, which fills the device list, and the selected
// device's settings, read from the device, edited or viewed in the dialog, written back.
class DeviceCommands
{
    Q_DECLARE_TR_FUNCTIONS(DeviceCommands)

public:
    explicit DeviceCommands(DeviceHost& host) : m_host(host) {}

    void Search();
    void EditSettings();
    void ViewSettings();

private:
    // Reads the device's settings into the settings block; a failure is told in a box.
    bool ReadSettings(const DeviceEntry& device);

    DeviceHost& m_host;
};
