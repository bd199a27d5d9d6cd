#include "resources/Menus.h"

#include "resources/ResourceIds.h"

namespace res {
namespace {

constexpr MenuItemResource kDeviceMenu[] = {
    {ID_SEARCH, "搜索"},
    {ID_DEVICE_SETTINGS, "设备设置"},
    {ID_VIEW_DEVICE_PARAMS, "设备参数查看"},
    {ID_RESET_DEVICE, "设备复位"},
    {ID_CHANGE_PASSWORD, "修改登陆密码"},
    {0, nullptr},
    {ID_APP_EXIT, "退出(&X)"},
};

constexpr MenuItemResource kToolsMenu[] = {
    {ID_ADD_PORT, "创建虚拟串口"},
    {ID_DELETE_PORT, "删除虚拟串口"},
    {0, nullptr},
    {ID_WEB_SETTING, "使用web设置该设备"},
    {0, nullptr},
    {ID_CLEAR_LOG, "清除信息栏"},
    {ID_INSTALL_DRIVER, "驱动安装"},
};

constexpr MenuItemResource kViewMenu[] = {
    {ID_VIEW_STATUS_BAR, "状态栏"},
    {ID_TOGGLE_INFO_PANE, "隐藏信息栏"},
    {ID_VIEW_TOOLBAR, "工具栏"},
    {ID_TOGGLE_DEVICE_VIEW, "设备视图"},
};

constexpr MenuItemResource kHelpMenu[] = {
    {ID_APP_ABOUT, "关于 PELRIN(&A)..."},
};

constexpr PopupResource kMainMenu[] = {
    {"设备", kDeviceMenu},
    {"工具", kToolsMenu},
    {"视图", kViewMenu},
    {"帮助(&H)", kHelpMenu},
};

constexpr MenuItemResource kTrayItems[] = {
    {ID_OPEN_WINDOW, "打开"},
    {ID_APP_ABOUT, "关于.."},
    {ID_TRAY_EXIT, "退出程序"},
};
constexpr PopupResource kTrayMenu[] = {{"托盘", kTrayItems}};

constexpr MenuItemResource kPortItems[] = {
    {ID_START_BRIDGE, "开启服务"},
    {ID_STOP_BRIDGE, "关闭服务"},
    {ID_DELETE_PORT, "删除虚拟串口"},
};
constexpr PopupResource kPortMenu[] = {{"menu", kPortItems}};

constexpr MenuResource kMenus[] = {
    {IDR_MAINFRAME, kMainMenu},
    {IDR_TRAY_MENU, kTrayMenu},
    {IDR_PORT_MENU, kPortMenu},
};

constexpr ToolbarButtonResource kToolbar[] = {
    {ID_SEARCH, " 搜索 ", IDI_SEARCH},     {ID_DEVICE_SETTINGS, " 配置 ", IDI_SETTINGS},
    {ID_ADD_PORT, " 添加 ", IDI_ADD},      {ID_DELETE_PORT, " 删除 ", IDI_DELETE},
    {ID_WEB_SETTING, " WEB ", IDI_WEB},    {ID_VIEW_DEVICE_PARAMS, " 查看 ", IDI_VIEW_PARAMS},
    {ID_HIDE_TO_TRAY, " 托盘 ", IDI_TRAY}, {ID_APP_EXIT, " 退出 ", IDI_EXIT},
};

} // namespace

const MenuResource* FindMenu(int id)
{
    for (const MenuResource& m : kMenus) {
        if (m.id == id) {
            return &m;
        }
    }
    return nullptr;
}

std::span<const ToolbarButtonResource> MainToolbar()
{
    return kToolbar;
}

} // namespace res
