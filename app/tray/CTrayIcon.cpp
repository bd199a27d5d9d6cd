/*
 * Keeps one icon record and drives the tray shell with it. Changes go through ApplyIcon, which
 * works out the action and flags from the record and passes both to the shell; mouse events come
 * back through HandleNotification and end as a command for the bound window. Whether the record's
 * icon is null decides between adding and changing, so it must follow what the shell last
 * accepted.
 */
#include "app/tray/CTrayIcon.h"

#include "app/tray/TrayShell.h"
#include "app/tray/TrayWindow.h"
#include "controls/MenuBuilder.h"
#include "core/GbkText.h"
#include "resources/Menus.h"
#include "resources/StringTable.h"
#include "resources/ui/Icons.h"

#include <QAction>
#include <QCoreApplication>
#include <QCursor>
#include <QMenu>
#include <cstring>
#include <memory>

CTrayIcon::CTrayIcon(unsigned id, std::unique_ptr<TrayShell> shell) : m_shell(std::move(shell))
{
    m_data.iconId = id;
    SetTip(res::LoadText(static_cast<int>(id)).toUtf8().constData());
}

CTrayIcon::~CTrayIcon()
{
    // Runs while m_shell still exists, since members are destroyed after this body. With no icon
    // shown it does not reach the shell.
    static_cast<void>(SetIconResource(0));
}

void CTrayIcon::BindWindow(TrayWindow* window, unsigned callbackMessage)
{
    m_data.window = window;
    m_data.callbackMessage = callbackMessage;
}

bool CTrayIcon::SetIconResource(int id, std::string* error)
{
    if (id == 0) {
        return ApplyIcon(QIcon(), nullptr, error);
    }
    // Without its picture the call would remove the icon instead of showing one.
    const QIcon icon = res::LoadIcon(id);
    if (icon.isNull()) {
        if (error) {
            *error =
                QCoreApplication::translate("CTrayIcon", "缺少图标资源 %1").arg(id).toStdString();
        }
        return false;
    }
    // The tip goes into the record first, so the null tip passed below means keep this one.
    SetTip(res::LoadText(id).toUtf8().constData());
    return ApplyIcon(icon, nullptr, error);
}

bool CTrayIcon::ApplyIcon(const QIcon& icon, const char* tipUtf8, std::string* error)
{
    m_data.flags = 0;
    NotifyIconAction action = NotifyIconAction::Delete;
    if (!icon.isNull()) {
        // Must be read before the new icon is stored: a null old icon means Add, otherwise Modify.
        action = m_data.icon.isNull() ? NotifyIconAction::Add : NotifyIconAction::Modify;
        m_data.icon = icon;
        m_data.flags |= NifIcon;
    } else if (m_data.icon.isNull()) {
        return true;
    }
    if (tipUtf8) {
        SetTip(tipUtf8);
    }
    if (m_data.tip[0] != '\0') {
        m_data.flags |= NifTip;
    }
    if (m_data.callbackMessage != 0 && m_data.window) {
        m_data.flags |= NifMessage;
    }
    const bool done = m_shell->NotifyIcon(action, m_data, error);
    // A failed Modify also clears the icon, so the next attempt is an Add. That matches a shell
    // that has dropped its own entry because the tray went away.
    if (action == NotifyIconAction::Delete || !done) {
        m_data.icon = QIcon();
    }
    return done;
}

int CTrayIcon::HandleNotification(unsigned id, unsigned event)
{
    if (id != m_data.iconId) {
        return 0;
    }
    if (event != TrayRightButtonUp && event != TrayLeftDoubleClick) {
        return 0;
    }
    const res::MenuResource* resource = res::FindMenu(static_cast<int>(m_data.iconId));
    if (!resource || resource->popups.empty()) {
        return 0;
    }
    const res::PopupResource& popup = resource->popups.front();
    // 0 stands for no command: a double-click then sends nothing, though the event still counts as
    // handled.
    const int firstCommand = popup.items.empty() ? 0 : popup.items.front().id;

    int command = 0;
    if (event == TrayRightButtonUp) {
        const std::unique_ptr<QMenu> menu(
            BuildPopupMenu(popup, nullptr, [&command](int chosen) { command = chosen; }));
        if (firstCommand != 0) {
            menu->setDefaultAction(menu->actions().front());
        }
        // exec blocks until the menu closes; dismissed without a choice, command stays 0. The
        // callback writes to that local by reference, which is valid because command outlives the
        // menu.
        menu->exec(QCursor::pos());
    } else {
        command = firstCommand;
    }
    // The menu is gone before the command runs, as a posted menu command would find it.
    if (command != 0 && m_data.window) {
        m_data.window->OnTrayCommand(command);
    }
    return 1;
}

std::string CTrayIcon::Tooltip() const
{
    return gbk::ToUtf8(gbk::FieldText(m_data.tip, NotifyIconTipSize));
}

void CTrayIcon::SetTip(const char* utf8)
{
    const std::string text = gbk::FromUtf8(utf8 ? utf8 : "");
    const std::string_view fit = gbk::FitPrefix(text, NotifyIconTipSize - 1);
    // Clearing all 64 bytes removes the rest of a longer earlier tip, and the limit of 63 leaves a
    // zero at the end.
    std::memset(m_data.tip, 0, NotifyIconTipSize);
    std::memcpy(m_data.tip, fit.data(), fit.size());
}
