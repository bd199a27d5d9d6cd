/*
 * Keeps the menus and the toolbar as constant tables: items are grouped into popups, popups into
 * menus, and FindMenu picks a menu by its id. MainToolbar hands out the buttons, and MenuText
 * translates the texts of both. The same command id may stand in several tables, so one command
 * can be reached from a menu, the toolbar and the tray.
 */
#include "resources/Menus.h"

#include "resources/ResourceIds.h"

#include <QCoreApplication>

namespace res {
namespace {

// The {0, nullptr} entry is a separator; its text is null, so check the id before using the text.
constexpr MenuItemResource DeviceMenu[] = {
    {ID_SEARCH, QT_TRANSLATE_NOOP("Menus", "搜索")},
    {ID_DEVICE_SETTINGS, QT_TRANSLATE_NOOP("Menus", "设备设置")},
    {ID_VIEW_DEVICE_PARAMS, QT_TRANSLATE_NOOP("Menus", "设备参数查看")},
    {ID_RESET_DEVICE, QT_TRANSLATE_NOOP("Menus", "设备复位")},
    {ID_CHANGE_PASSWORD, QT_TRANSLATE_NOOP("Menus", "修改登陆密码")},
    {0, nullptr},
    {ID_APP_EXIT, QT_TRANSLATE_NOOP("Menus", "退出(&X)")},
};

constexpr MenuItemResource ToolsMenu[] = {
    {ID_ADD_PORT, QT_TRANSLATE_NOOP("Menus", "创建虚拟串口")},
    {ID_DELETE_PORT, QT_TRANSLATE_NOOP("Menus", "删除虚拟串口")},
    {0, nullptr},
    {ID_WEB_SETTING, QT_TRANSLATE_NOOP("Menus", "使用web设置该设备")},
    {0, nullptr},
    {ID_CLEAR_LOG, QT_TRANSLATE_NOOP("Menus", "清除信息栏")},
    {ID_INSTALL_DRIVER, QT_TRANSLATE_NOOP("Menus", "驱动安装")},
};

constexpr MenuItemResource ViewMenu[] = {
    {ID_VIEW_STATUS_BAR, QT_TRANSLATE_NOOP("Menus", "状态栏")},
    {ID_TOGGLE_INFO_PANE, QT_TRANSLATE_NOOP("Menus", "隐藏信息栏")},
    {ID_VIEW_TOOLBAR, QT_TRANSLATE_NOOP("Menus", "工具栏")},
    {ID_TOGGLE_DEVICE_VIEW, QT_TRANSLATE_NOOP("Menus", "设备视图")},
};

constexpr MenuItemResource HelpMenu[] = {
    {ID_APP_ABOUT, QT_TRANSLATE_NOOP("Menus", "关于 PELRIN(&A)...")},
};

// The order here is the order of the popups in the menu.
constexpr PopupResource MainMenu[] = {
    {QT_TRANSLATE_NOOP("Menus", "设备"), DeviceMenu},
    {QT_TRANSLATE_NOOP("Menus", "工具"), ToolsMenu},
    {QT_TRANSLATE_NOOP("Menus", "视图"), ViewMenu},
    {QT_TRANSLATE_NOOP("Menus", "帮助(&H)"), HelpMenu},
};

constexpr MenuItemResource TrayItems[] = {
    {ID_OPEN_WINDOW, QT_TRANSLATE_NOOP("Menus", "打开")},
    {ID_APP_ABOUT, QT_TRANSLATE_NOOP("Menus", "关于..")},
    {ID_TRAY_EXIT, QT_TRANSLATE_NOOP("Menus", "退出程序")},
};
// A single popup wrapped in an array, so that callers take popups[0] of the menu found.
constexpr PopupResource TrayMenu[] = {{QT_TRANSLATE_NOOP("Menus", "托盘"), TrayItems}};

constexpr MenuItemResource PortItems[] = {
    {ID_START_BRIDGE, QT_TRANSLATE_NOOP("Menus", "开启服务")},
    {ID_STOP_BRIDGE, QT_TRANSLATE_NOOP("Menus", "关闭服务")},
    {ID_DELETE_PORT, QT_TRANSLATE_NOOP("Menus", "删除虚拟串口")},
};
// This title has no translation mark, unlike the tray's.
constexpr PopupResource PortMenu[] = {{"menu", PortItems}};

constexpr MenuResource Menus[] = {
    {IDR_MAINFRAME, MainMenu},
    {IDR_TRAY_MENU, TrayMenu},
    {IDR_PORT_MENU, PortMenu},
};

// The blanks around the labels belong to the translation keys; dropping them here would make the
// lookup miss.
constexpr ToolbarButtonResource Toolbar[] = {
    {ID_SEARCH, QT_TRANSLATE_NOOP("Menus", " 搜索 "), IDI_SEARCH},
    {ID_DEVICE_SETTINGS, QT_TRANSLATE_NOOP("Menus", " 配置 "), IDI_SETTINGS},
    {ID_ADD_PORT, QT_TRANSLATE_NOOP("Menus", " 添加 "), IDI_ADD},
    {ID_DELETE_PORT, QT_TRANSLATE_NOOP("Menus", " 删除 "), IDI_DELETE},
    {ID_WEB_SETTING, " WEB ", IDI_WEB},
    {ID_VIEW_DEVICE_PARAMS, QT_TRANSLATE_NOOP("Menus", " 查看 "), IDI_VIEW_PARAMS},
    {ID_HIDE_TO_TRAY, QT_TRANSLATE_NOOP("Menus", " 托盘 "), IDI_TRAY},
    {ID_APP_EXIT, QT_TRANSLATE_NOOP("Menus", " 退出 "), IDI_EXIT},
};

} // namespace

// Returns a pointer into the static table, or nullptr for an id such as 0 that it does not hold.
const MenuResource* FindMenu(int id)
{
    for (const MenuResource& m : Menus) {
        if (m.id == id) {
            return &m;
        }
    }
    return nullptr;
}

std::span<const ToolbarButtonResource> MainToolbar()
{
    return Toolbar;
}

// Uses the context "Menus" of the marks above; a text without a translation comes back unchanged.
QString MenuText(const char* source)
{
    return QCoreApplication::translate("Menus", source);
}

} // namespace res
