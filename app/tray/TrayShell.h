#pragma once

#include "app/tray/NotifyIconData.h"

#include <string>

// The desktop's notification area, as CTrayIcon talks to it: one call adds, changes or
// removes the icon a record names (its window and icon id together). Which fields count
// is told by the record's flags. The real shell is QtTrayShell; tests use a fake.
class TrayShell
{
public:
    virtual ~TrayShell() = default;

    // false when the notification area refuses (no tray on this desktop, adding an icon
    // that is there already, changing or removing one that is not); *error then says why.
    [[nodiscard]] virtual bool NotifyIcon(NotifyIconAction action, const NotifyIconData& data,
                                          std::string* error) = 0;
};
