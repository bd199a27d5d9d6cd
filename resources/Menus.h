#pragma once

#include <QString>
#include <span>

// Menu and toolbar resources as data, their texts the source (Chinese) texts; MenuText gives
// them in the interface's language. An item with id 0 is a separator.
namespace res {

struct MenuItemResource
{
    int id;
    const char* text;
};

struct PopupResource
{
    const char* title;
    std::span<const MenuItemResource> items;
};

struct MenuResource
{
    int id;
    std::span<const PopupResource> popups;
};

struct ToolbarButtonResource
{
    int id;
    const char* label;
    int iconId;
};

// Button images are drawn at this size, whatever size the icons are loaded at.
constexpr int ToolbarImageSize = 30;
constexpr int ToolbarIconLoadSize = 32;

// The menu of that id (128 main menu, 156 tray, 160 port list), or nullptr.
[[nodiscard]] const MenuResource* FindMenu(int id);

// The main toolbar's buttons, left to right.
[[nodiscard]] std::span<const ToolbarButtonResource> MainToolbar();

// A title, item text or button label of these resources in the interface's language.
[[nodiscard]] QString MenuText(const char* source);

} // namespace res
