#pragma once

// Numeric ids of the system's resources and commands. Command ids double as the ids of
// their prompt strings in the string table.
namespace res {

// Menus, toolbar, icons, dialog templates.
constexpr int IDR_MAINFRAME = 128; // main menu, toolbar, application icon, document string
constexpr int IDR_TRAY_MENU = 156;
constexpr int IDR_PORT_MENU = 160;

constexpr int IDD_ABOUTBOX = 100;
constexpr int IDD_DEVICE_SETTINGS = 133;
constexpr int IDD_FORMVIEW = 137;
constexpr int IDD_ADD_PORT = 153;
constexpr int IDD_PASSWORD = 157;

constexpr int IDI_WEB = 138;
constexpr int IDI_VIEW_PARAMS = 139;
constexpr int IDI_TREE_ROOT = 140;
constexpr int IDI_PORTS = 141;
constexpr int IDI_DEVICES = 142;
constexpr int IDI_SEARCH = 143;
constexpr int IDI_ADD = 144;
constexpr int IDI_DELETE = 148;
constexpr int IDI_EXIT = 149;
constexpr int IDI_TRAY = 150;
constexpr int IDI_SETTINGS = 151;

// Commands of the system.
constexpr int ID_SEARCH = 32771;
constexpr int ID_DEVICE_SETTINGS = 32773;
constexpr int ID_WEB_SETTING = 32774;
constexpr int ID_TOGGLE_INFO_PANE = 32777;
constexpr int ID_ADD_PORT = 32778;
constexpr int ID_DELETE_PORT = 32779;
constexpr int ID_TOGGLE_DEVICE_VIEW = 32780;
constexpr int ID_HIDE_TO_TRAY = 32782;
constexpr int ID_VIEW_DEVICE_PARAMS = 32785;
constexpr int ID_OPEN_WINDOW = 32786;
constexpr int ID_TRAY_EXIT = 32787;
constexpr int ID_RESET_DEVICE = 32788;
constexpr int ID_CHANGE_PASSWORD = 32789;
constexpr int ID_CLEAR_LOG = 32790;
constexpr int ID_START_BRIDGE = 32791;
constexpr int ID_STOP_BRIDGE = 32792;
constexpr int ID_INSTALL_DRIVER = 32794;

// Commands of the framework.
constexpr int ID_APP_ABOUT = 57664;
constexpr int ID_APP_EXIT = 57665;
constexpr int ID_VIEW_TOOLBAR = 59392;
constexpr int ID_VIEW_STATUS_BAR = 59393;

// Status-bar indicators.
constexpr int ID_INDICATOR_CAPS = 59137;
constexpr int ID_INDICATOR_NUM = 59138;
constexpr int ID_INDICATOR_SCRL = 59139;

// Strings of the framework.
constexpr int IDS_APP_NAME = 57344;
constexpr int IDS_IDLE_MESSAGE = 57345;
constexpr int IDS_UNTITLED = 61443;
constexpr int IDS_FAILED_TO_CREATE_DOC = 61701;

// Window ids of the main frame's parts.
constexpr int IDC_DEVICE_LOG = 100;
constexpr int IDC_PORT_LOG = 101;
constexpr int IDC_DEVICE_VIEW_PANE = 123;
constexpr int IDC_SYSTEM_INFO_PANE = 124;
constexpr int IDC_LOG_TABS = 125;
constexpr int IDC_NAVIGATION_TREE = 61445;
constexpr int IDC_MAIN_LIST = 1002;

// The id of a control without one (labels).
constexpr int IDC_STATIC = -1;

} // namespace res
