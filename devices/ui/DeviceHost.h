#pragma once

#include "uicommon/MessageBox.h"

#include <QString>

class LogChannel;
class QUrl;
class QWidget;

// What the device commands need of the window that hosts them: the device log, the
// list's selected row and its texts, the device list, message boxes and the desktop.
// The main frame implements it.
class DeviceHost
{
public:
    // The window the commands' dialogs and boxes belong to.
    virtual QWidget* Owner() = 0;
    virtual LogChannel& DeviceLog() = 0;
    // The row where the list's latest selection began, or -1.
    [[nodiscard]] virtual int SelectedRow() const = 0;
    // The text the list shows in a cell.
    [[nodiscard]] virtual QString ListItemText(int row, int column) const = 0;
    // Fills the list with the device table.
    virtual void ShowDeviceList() = 0;
    // A box with one OK button, owned by the host's window; without a caption of its
    // own it carries the application's name.
    virtual void ShowMessage(const QString& text, MessageBoxIcon icon = MessageBoxIcon::None,
                             const QString& caption = QString()) = 0;
    // Opens the address with the desktop; true when the desktop took it.
    virtual bool OpenUrl(const QUrl& url) = 0;

protected:
    ~DeviceHost() = default;
};
