#pragma once

#include "app/CommandTarget.h"
#include "app/MessageLog.h"
#include "app/tray/TrayWindow.h"
#include "devices/ui/DeviceCommands.h"
#include "devices/ui/DeviceHost.h"
#include "devices/ui/MaintenanceCommands.h"
#include "vports/ui/PortCommands.h"
#include "vports/ui/PortHost.h"

#include <QMainWindow>
#include <memory>

class CallModality;
class CCoolBar;
class CCoolTabCtrl;
class CPELRINDoc;
class CPELRINView;
class CTrayIcon;
class QMenu;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;

// The main window: menu, toolbar, status bar, the device-view pane with the navigation
// tree, the system-information pane with the two logs, and the main view in the middle.
// Every command arrives here and is offered to the view (and through it the document),
// then to the frame's own handlers, then to the application. The frame hosts the
// features' commands: it gives them its logs, the view's list and its message boxes.
class CMainFrame final : public QMainWindow,
                         public CommandTarget,
                         public TrayWindow,
                         public DeviceHost,
                         public PortHost
{
    Q_OBJECT

public:
    // Commands that neither the view nor the frame handles go on to the application.
    CMainFrame(CPELRINDoc* document, CommandTarget* application);
    ~CMainFrame() override;

    // Builds the window's parts; false when a part that cannot be missing fails.
    [[nodiscard]] bool Create();
    // The view's first update; runs once.
    void InitialUpdate();

    // Routes a command by id; true when some target handled it.
    bool OnCmdMsg(int id) override;

    MessageLog& DeviceLog() override { return m_deviceLog; }
    MessageLog& PortLog() override { return m_portLog; }
    CPELRINView* View() const { return m_view; }
    CPELRINDoc* Document() const { return m_document; }
    QTreeWidget* NavigationTree() const { return m_navigationTree; }
    CCoolBar* DeviceViewPane() const { return m_deviceViewPane; }
    CCoolBar* SystemInfoPane() const { return m_systemInfoPane; }
    CCoolTabCtrl* LogTabs() const { return m_logTabs; }
    CTrayIcon& TrayIcon() { return *m_trayIcon; }
    QToolBar* ToolBar() const { return m_toolBar; }

    // The View menu's item of a command, whose check mark tells a pane's visibility.
    QAction* ViewMenuItem(int commandId) const;

    // Tree selection: "设备信息" shows the device list, "虚拟串口映射" the port list.
    void OnNavigationSelChanged(const QString& itemText);

    // Command handlers of the frame.
    void OnSearch();
    void OnDeviceSettings();
    void OnViewDeviceParams();
    void OnResetDevice();
    void OnChangePassword();
    void OnWebSetting();
    void AddPort();
    void OnClearLog();
    void InstallDriver();
    void OnToggleInfoPane();
    void OnToggleDeviceView();
    void OnHideToTray();
    void OnOpenWindow();
    void OnTrayExit();
    void OnAppExit();
    void OnViewToolBar();
    // The View menu's checks of the toolbar and the status bar.
    void ShowBarChecks();
    void OnViewStatusBar();

    // The tray icon's callback: its id and mouse event go to the icon's handler.
    int OnTrayCallback(unsigned iconId, unsigned event);
    void OnTrayCommand(int commandId) override;
    int OnTrayMessage(unsigned message, unsigned iconId, unsigned event) override;

    // What the features' commands see of their host.
    QWidget* Owner() override;
    [[nodiscard]] int SelectedRow() const override;
    [[nodiscard]] QString ListItemText(int row, int column) const override;
    void ShowDeviceList() override;
    void ShowNewDevices() override;
    void ShowPortList() override;
    void ShowMessage(const QString& text, MessageBoxIcon icon, const QString& caption) override;
    bool OpenUrl(const QUrl& url) override;
    void DeviceCallStarted(const QString& progress, std::function<void()> cancel) override;
    void DeviceCallProgress(const QString& progress) override;
    bool DeviceCallEnded() override;
    // True while a device call runs off the window's thread.
    [[nodiscard]] bool DeviceCallRunning() const;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void CreateMenus();
    void CreateToolBar();
    void CreateStatusBar();
    void CreatePanes();
    void TogglePane(CCoolBar* pane, int commandId);

    MessageLog m_deviceLog;
    MessageLog m_portLog;
    CPELRINDoc* m_document;
    CommandTarget* m_application;
    CPELRINView* m_view = nullptr;
    QToolBar* m_toolBar = nullptr;
    QMenu* m_viewMenu = nullptr;
    QTreeWidget* m_navigationTree = nullptr;
    CCoolTabCtrl* m_logTabs = nullptr;
    CCoolBar* m_deviceViewPane = nullptr;
    CCoolBar* m_systemInfoPane = nullptr;
    CallModality* m_callModality = nullptr;
    std::unique_ptr<CTrayIcon> m_trayIcon;
    DeviceCommands m_deviceCommands{*this};
    MaintenanceCommands m_maintenanceCommands{*this};
    PortCommands m_portCommands{*this};
};
