#pragma once

#include <QIcon>
#include <cstddef>
#include <cstdint>

class TrayWindow;

// The notification-area icon record that CTrayIcon keeps and hands to the tray shell,
// with the protocol's constants. The values are those of the Windows notification-icon
// interface, whose add/modify/delete protocol this one keeps.

// The record's size field, in the protocol's first form.
constexpr std::uint32_t NotifyIconDataSize = 88;
// Tooltip bytes (GBK) including the terminating zero.
constexpr std::size_t NotifyIconTipSize = 64;

// What a record's fields mean to the shell on this call.
enum NotifyIconFlag : std::uint32_t
{
    NifMessage = 0x1, // window and callbackMessage: where mouse events go
    NifIcon = 0x2,    // icon
    NifTip = 0x4,     // tip
};

enum class NotifyIconAction
{
    Add = 0,
    Modify = 1,
    Delete = 2
};

// Mouse events an icon's callback carries.
enum TrayEvent : unsigned
{
    TrayLeftButtonUp = 0x0202, // a single left click
    TrayLeftDoubleClick = 0x0203,
    TrayRightButtonUp = 0x0205,
    TrayMiddleButtonUp = 0x0208,
};

// The callback message the main frame binds its tray icon with.
constexpr unsigned TrayCallbackMessage = 0x0400;

struct NotifyIconData
{
    std::uint32_t size = NotifyIconDataSize;
    TrayWindow* window = nullptr; // receives the icon's callback messages
    std::uint32_t iconId = 0;     // with window, names the icon to the shell
    std::uint32_t flags = 0;
    std::uint32_t callbackMessage = 0;
    QIcon icon;                       // null while no icon is in the notification area
    char tip[NotifyIconTipSize] = {}; // GBK, zero-terminated
};
