#pragma once

#include "uicommon/CommandHost.h"

class LogChannel;
class QUrl;

// What the device commands need of the window that hosts them beyond every command's
// share: the device log, the device list and the desktop. The main frame implements it.
class DeviceHost : public CommandHost
{
public:
    virtual LogChannel& DeviceLog() = 0;
    // Fills the list with the device table.
    virtual void ShowDeviceList() = 0;
    // Opens the address with the desktop; true when the desktop took it.
    virtual bool OpenUrl(const QUrl& url) = 0;

protected:
    ~DeviceHost() = default;
};
