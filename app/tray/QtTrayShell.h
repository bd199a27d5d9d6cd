#pragma once

#include "app/tray/TrayShell.h"

#include <QSystemTrayIcon>
#include <memory>
#include <vector>

// The tray shell of the desktop, on QSystemTrayIcon: one QSystemTrayIcon per added icon.
// Its activations reach the icon's window as callback messages with the mouse event of
// TrayEventOf. On a desktop without a notification area every add fails, so the caller
// knows the icon cannot be shown.
class QtTrayShell : public TrayShell
{
public:
    QtTrayShell();
    ~QtTrayShell() override;

    [[nodiscard]] bool NotifyIcon(NotifyIconAction action, const NotifyIconData& data,
                                  std::string* error) override;

    // The mouse event an activation stands for: the context request is a right-button
    // release, a double-click a left double-click, a plain click a left-button release;
    // 0 when there is none.
    [[nodiscard]] static unsigned TrayEventOf(QSystemTrayIcon::ActivationReason reason);

private:
    struct Entry;

    [[nodiscard]] Entry* Find(const NotifyIconData& data) const;
    static void Apply(Entry& entry, const NotifyIconData& data);

    std::vector<std::unique_ptr<Entry>> m_entries;
};
