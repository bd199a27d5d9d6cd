#pragma once

#include "app/tray/NotifyIconData.h"

#include <memory>
#include <string>

class TrayShell;

// The program's icon in the desktop's notification area. It keeps the icon's record,
// adds, changes and removes the icon through the tray shell, and turns the icon's mouse
// events into the tray menu or a command for the bound window.
//
// Use by the main frame (a TrayWindow):
//     CTrayIcon tray(res::IDR_TRAY_MENU, std::make_unique<QtTrayShell>());
//     // hide to tray:
//     tray.BindWindow(this, TrayCallbackMessage);
//     if (!tray.SetIconResource(res::IDR_MAINFRAME, &why)) { /* keep the window shown */ }
//     // OnTrayMessage(message, id, event): return tray.HandleNotification(id, event);
// The icon goes when the object does.
class CTrayIcon
{
public:
    // id names the icon to the shell and is the resource id of the tray menu; the tooltip
    // starts as the string of that id (empty when there is none).
    CTrayIcon(unsigned id, std::unique_ptr<TrayShell> shell);
    virtual ~CTrayIcon();
    CTrayIcon(const CTrayIcon&) = delete;
    CTrayIcon& operator=(const CTrayIcon&) = delete;

    // The window that gets the icon's callback message and its commands. Nothing is sent to
    // the shell until the next icon change.
    void BindWindow(TrayWindow* window, unsigned callbackMessage);

    // id not 0: shows icon resource id with the string of id as tooltip (adding the icon
    // the first time, changing it later). A missing icon resource fails and changes
    // nothing. id 0: removes the icon if one is shown.
    [[nodiscard]] bool SetIconResource(int id, std::string* error = nullptr);

    // The one call that talks to the shell. A non-null icon adds (or, once added,
    // changes) the icon; a null icon removes it, or succeeds at once when none is shown.
    // tipUtf8, when given, replaces the tooltip. A failed call forgets the icon, so the
    // next icon is added again.
    [[nodiscard]] bool ApplyIcon(const QIcon& icon, const char* tipUtf8 = nullptr,
                                 std::string* error = nullptr);

    // One callback message's parameters: a right-button release opens the tray menu at
    // the cursor (its first item bold) and sends the chosen command to the bound window;
    // a left double-click sends the menu's first command. Returns 1 for those two events
    // on this icon, 0 for anything else or when the menu is missing.
    virtual int HandleNotification(unsigned id, unsigned event);

    [[nodiscard]] const NotifyIconData& Record() const { return m_data; }
    [[nodiscard]] bool IconShown() const { return !m_data.icon.isNull(); }
    // The tooltip as UTF-8.
    [[nodiscard]] std::string Tooltip() const;

private:
    void SetTip(const char* utf8);

    NotifyIconData m_data;
    std::unique_ptr<TrayShell> m_shell;
};
