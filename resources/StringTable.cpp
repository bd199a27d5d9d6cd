/*
 * Maps numeric ids to source texts and gives them out raw or translated. LoadText builds on
 * LoadString, so both agree on which ids exist. Because command ids serve as string ids too, a
 * command's prompt is found with the command's own id.
 */
#include "resources/StringTable.h"

#include "resources/ResourceIds.h"

#include <QCoreApplication>

namespace res {
namespace {

struct StringResource
{
    int id;
    const char* text;
};

// Some entries hold two parts split by "\n", such as "退出应用程序\n退出". The whole string is one
// translation key, so a translation has to keep the "\n" for both parts to survive.
constexpr StringResource Strings[] = {
    {IDR_MAINFRAME, QT_TRANSLATE_NOOP("StringTable", "PELRIN串口服务器管理系统")},
    {IDS_APP_NAME, "PELRIN"},
    {IDS_IDLE_MESSAGE, QT_TRANSLATE_NOOP("StringTable", "就绪")},
    {IDS_UNTITLED, QT_TRANSLATE_NOOP("StringTable", "无标题")},
    {IDS_FAILED_TO_CREATE_DOC, QT_TRANSLATE_NOOP("StringTable", "建立空文档失败。")},
    {ID_SEARCH, QT_TRANSLATE_NOOP("StringTable", "搜索网络连接的设备")},
    {ID_DEVICE_SETTINGS, QT_TRANSLATE_NOOP("StringTable", "设置当前选择设备的参数")},
    {ID_VIEW_DEVICE_PARAMS, QT_TRANSLATE_NOOP("StringTable", "查看设备参数")},
    {ID_RESET_DEVICE, QT_TRANSLATE_NOOP("StringTable", "使当前选中的设备重启")},
    {ID_CHANGE_PASSWORD, QT_TRANSLATE_NOOP("StringTable", "修改当前选中设备登陆密码")},
    {ID_APP_EXIT, QT_TRANSLATE_NOOP("StringTable", "退出应用程序\n退出")},
    {ID_ADD_PORT, QT_TRANSLATE_NOOP("StringTable", "创建虚拟串口")},
    {ID_DELETE_PORT, QT_TRANSLATE_NOOP("StringTable", "删除虚拟串口")},
    {ID_WEB_SETTING, QT_TRANSLATE_NOOP("StringTable", "通过访问web页设置设备")},
    {ID_CLEAR_LOG, QT_TRANSLATE_NOOP("StringTable", "清除信息栏内容")},
    {ID_INSTALL_DRIVER, QT_TRANSLATE_NOOP("StringTable", "如果系统第一次安装请先执行驱动安装")},
    {ID_VIEW_STATUS_BAR, QT_TRANSLATE_NOOP("StringTable", "显示或隐藏状态栏\n显隐状态栏")},
    {ID_TOGGLE_INFO_PANE, QT_TRANSLATE_NOOP("StringTable", "显示或隐藏信息栏\n显隐信息栏")},
    {ID_VIEW_TOOLBAR, QT_TRANSLATE_NOOP("StringTable", "显示或隐藏工具栏\n显隐工具栏")},
    {ID_TOGGLE_DEVICE_VIEW, QT_TRANSLATE_NOOP("StringTable", "显示或隐藏设备视图栏\n显隐设备视图")},
    {ID_APP_ABOUT, QT_TRANSLATE_NOOP("StringTable", "显示程序信息，版本号和版权\n关于")},
    {ID_HIDE_TO_TRAY, QT_TRANSLATE_NOOP("StringTable", "隐藏到托盘")},
    {ID_OPEN_WINDOW, QT_TRANSLATE_NOOP("StringTable", "打开主页面")},
    {ID_TRAY_EXIT, QT_TRANSLATE_NOOP("StringTable", "退出软件")},
    {ID_START_BRIDGE, QT_TRANSLATE_NOOP("StringTable", "开启当前设置服务")},
    {ID_STOP_BRIDGE, QT_TRANSLATE_NOOP("StringTable", "关闭当前服务")},
    {ID_INDICATOR_CAPS, QT_TRANSLATE_NOOP("StringTable", "大写")},
    {ID_INDICATOR_NUM, QT_TRANSLATE_NOOP("StringTable", "数字")},
    {ID_INDICATOR_SCRL, QT_TRANSLATE_NOOP("StringTable", "滚动")},
};

} // namespace

// Scans in table order and returns the first match, so a second entry with the same id would not
// be reached. The pointer refers to a literal and needs no freeing.
const char* LoadString(int id)
{
    for (const StringResource& s : Strings) {
        if (s.id == id) {
            return s.text;
        }
    }
    return nullptr;
}

QString LoadText(int id)
{
    const char* text = LoadString(id);
    // A missing id gives a null QString without asking the translator, so callers can tell it
    // apart with isNull().
    return text ? QCoreApplication::translate("StringTable", text) : QString();
}

} // namespace res
