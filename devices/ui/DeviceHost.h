#pragma once

#include "uicommon/CommandHost.h"

#include <functional>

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
    // Adds to the device list the rows of the devices the table gained since it was filled.
    virtual void ShowNewDevices() = 0;
    // Opens the address with the desktop; true when the desktop took it.
    virtual bool OpenUrl(const QUrl& url) = 0;

    // A device call runs off the window's thread from now until DeviceCallEnded: the
    // window tells the progress text and takes no other command meanwhile; cancel, when
    // there is one, is what the user's cancel runs (on the window's thread).
    virtual void DeviceCallStarted(const QString& progress, std::function<void()> cancel) = 0;
    virtual void DeviceCallProgress(const QString& progress) = 0;
    // False when the window was closed meanwhile: it goes once the command has returned,
    // and the command goes no further.
    [[nodiscard]] virtual bool DeviceCallEnded() = 0;

protected:
    ~DeviceHost() = default;
};
