/*
 * Carries out the add, modify and delete protocol on a list of entries, each owning one
 * QSystemTrayIcon. NotifyIcon checks the record, looks up its entry and acts on it; Apply copies
 * over the flagged fields. In the other direction, an activation is translated by TrayEventOf and
 * handed to the entry's window as a callback message.
 */
#include "app/tray/QtTrayShell.h"

#include "app/tray/TrayWindow.h"
#include "core/GbkText.h"

#include <QCoreApplication>
#include <algorithm>

// Held by unique_ptr so its address stays fixed while the list grows or shrinks: the activation
// handler keeps a raw pointer to it.
struct QtTrayShell::Entry
{
    TrayWindow* window = nullptr;
    std::uint32_t iconId = 0;
    std::uint32_t callbackMessage = 0; // 0: the window has asked for no events
    QSystemTrayIcon icon;
};

namespace {

std::function<bool()>& AvailabilityProbe()
{
    // One probe shared by all shells in the process; while it is empty, Qt is asked.
    static std::function<bool()> probe;
    return probe;
}

bool TrayAvailable()
{
    return AvailabilityProbe() ? AvailabilityProbe()() : QSystemTrayIcon::isSystemTrayAvailable();
}

constexpr const char* NoTrayText =
    QT_TRANSLATE_NOOP("QtTrayShell", "此桌面没有通知区域（系统托盘）");

} // namespace

QtTrayShell::QtTrayShell() = default;
// Defined here because destroying the list needs the complete Entry, which the header only
// declares.
QtTrayShell::~QtTrayShell() = default;

void QtTrayShell::SetAvailabilityProbe(std::function<bool()> probe)
{
    AvailabilityProbe() = std::move(probe);
}

unsigned QtTrayShell::TrayEventOf(QSystemTrayIcon::ActivationReason reason)
{
    switch (reason) {
    case QSystemTrayIcon::Context:
        return TrayRightButtonUp;
    case QSystemTrayIcon::DoubleClick:
        return TrayLeftDoubleClick;
    case QSystemTrayIcon::Trigger:
        return TrayLeftButtonUp;
    case QSystemTrayIcon::MiddleClick:
        return TrayMiddleButtonUp;
    case QSystemTrayIcon::Unknown:
        break;
    }
    return 0;
}

QtTrayShell::Entry* QtTrayShell::Find(const NotifyIconData& data) const
{
    for (const auto& entry : m_entries) {
        // Both parts must match, so the same id under another window is a separate icon.
        if (entry->window == data.window && entry->iconId == data.iconId) {
            return entry.get();
        }
    }
    return nullptr;
}

void QtTrayShell::Remove(Entry* entry)
{
    std::erase_if(m_entries, [entry](const auto& e) { return e.get() == entry; });
}

void QtTrayShell::Apply(Entry& entry, const NotifyIconData& data)
{
    // Fields without their flag keep the entry's earlier values, so a change of picture alone
    // leaves tooltip and callback as they were.
    if (data.flags & NifIcon) {
        entry.icon.setIcon(data.icon);
    }
    if (data.flags & NifTip) {
        entry.icon.setToolTip(
            QString::fromStdString(gbk::ToUtf8(gbk::FieldText(data.tip, NotifyIconTipSize))));
    }
    if (data.flags & NifMessage) {
        entry.callbackMessage = data.callbackMessage;
    }
}

bool QtTrayShell::NotifyIcon(NotifyIconAction action, const NotifyIconData& data,
                             std::string* error)
{
    auto fail = [error](const char* why) {
        if (error) {
            *error = QCoreApplication::translate("QtTrayShell", why).toStdString();
        }
        return false;
    };
    // Checked before the lookup, so a record of another size changes nothing, whatever the action.
    if (data.size != NotifyIconDataSize) {
        return fail(QT_TRANSLATE_NOOP("QtTrayShell", "图标记录的大小不对"));
    }
    Entry* entry = Find(data);
    switch (action) {
    case NotifyIconAction::Add: {
        if (entry) {
            return fail(QT_TRANSLATE_NOOP("QtTrayShell", "图标已在通知区域中"));
        }
        if (!TrayAvailable()) {
            return fail(NoTrayText);
        }
        auto added = std::make_unique<Entry>();
        added->window = data.window;
        added->iconId = data.iconId;
        // The picture and tooltip are set before show, so the icon appears complete.
        Apply(*added, data);
        Entry* target = added.get();
        // With the entry's own icon as sender and context, the connection ends when the entry is
        // removed, and the raw pointer is not used after that. The handler reads the entry when
        // the event comes, so a callback message changed by Modify takes effect at once.
        QObject::connect(&added->icon, &QSystemTrayIcon::activated, &added->icon,
                         [target](QSystemTrayIcon::ActivationReason reason) {
                             const unsigned event = TrayEventOf(reason);
                             // A double-click, for example, becomes 0x0203; with callback message
                             // 0x0400 the window gets OnTrayMessage(0x0400, iconId, 0x0203). A
                             // reason without an event, or a window that asked for none, ends
                             // here.
                             if (event != 0 && target->callbackMessage != 0 && target->window) {
                                 target->window->OnTrayMessage(target->callbackMessage,
                                                               target->iconId, event);
                             }
                         });
        added->icon.show();
        m_entries.push_back(std::move(added));
        return true;
    }
    case NotifyIconAction::Modify:
        if (!entry) {
            return fail(QT_TRANSLATE_NOOP("QtTrayShell", "图标不在通知区域中"));
        }
        // The tray host may have gone since the icon was added: the icon went with it,
        // so it is forgotten here and added afresh once a tray is back.
        if (!TrayAvailable()) {
            Remove(entry);
            return fail(NoTrayText);
        }
        Apply(*entry, data);
        return true;
    case NotifyIconAction::Delete:
        if (!entry) {
            return fail(QT_TRANSLATE_NOOP("QtTrayShell", "图标不在通知区域中"));
        }
        // Destroying the entry destroys its QSystemTrayIcon, which takes the icon off the tray; no
        // tray has to be available for this.
        Remove(entry);
        return true;
    }
    return fail(QT_TRANSLATE_NOOP("QtTrayShell", "未知的通知区域操作"));
}
