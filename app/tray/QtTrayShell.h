#pragma once

#include "app/tray/TrayShell.h"

#include <QSystemTrayIcon>
#include <functional>
#include <memory>
#include <vector>

// The tray shell of the desktop, on QSystemTrayIcon: one QSystemTrayIcon per added icon.
// Its activations reach the icon's window as callback messages with the mouse event of
// TrayEventOf. On a desktop without a notification area (none from the start, or its
// host gone since) every add and change fails, so the caller knows the icon cannot be
// shown. The reasons are user text, in the language of the interface.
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

    // Tests tell whether the desktop has a tray (coming and going at will); an empty
    // function asks the desktop again.
    static void SetAvailabilityProbe(std::function<bool()> probe);

private:
    struct Entry;

    [[nodiscard]] Entry* Find(const NotifyIconData& data) const;
    void Remove(Entry* entry);
    static void Apply(Entry& entry, const NotifyIconData& data);

    std::vector<std::unique_ptr<Entry>> m_entries;
};
