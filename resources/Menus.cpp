#include "resources/Menus.h"

#include "resources/ResourceIds.h"

namespace res {
namespace {

constexpr MenuItemResource DeviceMenu[] = {
    {ID_SEARCH, "搜索"},
    {ID_DEVICE_SETTINGS, "设备设置"},
    {ID_VIEW_DEVICE_PARAMS, "设备参数查看"},
    {ID_RESET_DEVICE, "设备复位"},
    {ID_CHANGE_PASSWORD, "修改登陆密码"},
    {0, nullptr},
    {ID_APP_EXIT, "退出(&X)"},
};

constexpr MenuItemResource ToolsMenu[] = {
    {ID_ADD_PORT, "创建虚拟串口"},
    {ID_DELETE_PORT, "删除虚拟串口"},
    {0, nullptr},
    {ID_WEB_SETTING, "使用web设置该设备"},
    {0, nullptr},
    {ID_CLEAR_LOG, "清除信息栏"},
    {ID_INSTALL_DRIVER, "驱动安装"},
};

constexpr MenuItemResource ViewMenu[] = {
    {ID_VIEW_STATUS_BAR, "状态栏"},
    {ID_TOGGLE_INFO_PANE, "隐藏信息栏"},
    {ID_VIEW_TOOLBAR, "工具栏"},
    {ID_TOGGLE_DEVICE_VIEW, "设备视图"},
};

constexpr MenuItemResource HelpMenu[] = {
    {ID_APP_ABOUT, "关于 PELRIN(&A)..."},
};

constexpr PopupResource MainMenu[] = {
    {"设备", DeviceMenu},
    {"工具", ToolsMenu},
    {"视图", ViewMenu},
    {"帮助(&H)", HelpMenu},
};

constexpr MenuItemResource TrayItems[] = {
    {ID_OPEN_WINDOW, "打开"},
    {ID_APP_ABOUT, "关于.."},
    {ID_TRAY_EXIT, "退出程序"},
};
constexpr PopupResource TrayMenu[] = {{"托盘", TrayItems}};

constexpr MenuItemResource PortItems[] = {
    {ID_START_BRIDGE, "开启服务"},
    {ID_STOP_BRIDGE, "关闭服务"},
    {ID_DELETE_PORT, "删除虚拟串口"},
};
constexpr PopupResource PortMenu[] = {{"menu", PortItems}};

constexpr MenuResource Menus[] = {
    {IDR_MAINFRAME, MainMenu},
    {IDR_TRAY_MENU, TrayMenu},
    {IDR_PORT_MENU, PortMenu},
};

constexpr ToolbarButtonResource Toolbar[] = {
    {ID_SEARCH, " 搜索 ", IDI_SEARCH},     {ID_DEVICE_SETTINGS, " 配置 ", IDI_SETTINGS},
    {ID_ADD_PORT, " 添加 ", IDI_ADD},      {ID_DELETE_PORT, " 删除 ", IDI_DELETE},
    {ID_WEB_SETTING, " WEB ", IDI_WEB},    {ID_VIEW_DEVICE_PARAMS, " 查看 ", IDI_VIEW_PARAMS},
    {ID_HIDE_TO_TRAY, " 托盘 ", IDI_TRAY}, {ID_APP_EXIT, " 退出 ", IDI_EXIT},
};

} // namespace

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

} // namespace res
