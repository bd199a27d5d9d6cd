#pragma once

// The window a tray icon is bound to (the main frame): it receives the icon's callback
// messages and the commands chosen through the icon.
class TrayWindow
{
public:
    virtual ~TrayWindow() = default;

    // A command of the tray menu, or the one a double-click on the icon sends, to be
    // handled as a menu command of the window.
    virtual void OnTrayCommand(int commandId) = 0;

    // The icon's callback message: the message given to CTrayIcon::BindWindow, the icon's
    // id and the mouse event (TrayEvent). The main frame answers the message it bound by
    // returning CTrayIcon::HandleNotification(iconId, event).
    virtual int OnTrayMessage(unsigned message, unsigned iconId, unsigned event) = 0;
};
