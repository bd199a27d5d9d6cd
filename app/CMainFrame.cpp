#include "app/CMainFrame.h"

#include "app/CPELRINDoc.h"
#include "app/CPELRINView.h"
#include "app/CallModality.h"
#include "app/LockKeyIndicators.h"
#include "app/tray/CTrayIcon.h"
#include "app/tray/QtTrayShell.h"
#include "controls/CCoolBar.h"
#include "controls/CCoolTabCtrl.h"
#include "controls/MenuBuilder.h"
#include "devices/DeviceNameTable.h"
#include "resources/Menus.h"
#include "resources/ResourceIds.h"
#include "resources/StringTable.h"
#include "resources/ui/Fonts.h"
#include "resources/ui/Icons.h"
#include "uicommon/DataFileNotice.h"
#include "uicommon/ListMode.h"

#include <QCloseEvent>
#include <QEvent>
#include <QLabel>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>

namespace {

// OnCmdMsg looks an id up here once the view and document have declined it, so a new command of
// the frame needs a row here.
constexpr CommandMapEntry<CMainFrame> FrameCommands[] = {
    {res::ID_SEARCH, &CMainFrame::OnSearch},
    {res::ID_DEVICE_SETTINGS, &CMainFrame::OnDeviceSettings},
    {res::ID_VIEW_DEVICE_PARAMS, &CMainFrame::OnViewDeviceParams},
    {res::ID_RESET_DEVICE, &CMainFrame::OnResetDevice},
    {res::ID_CHANGE_PASSWORD, &CMainFrame::OnChangePassword},
    {res::ID_WEB_SETTING, &CMainFrame::OnWebSetting},
    {res::ID_ADD_PORT, &CMainFrame::AddPort},
    {res::ID_CLEAR_LOG, &CMainFrame::OnClearLog},
    {res::ID_INSTALL_DRIVER, &CMainFrame::InstallDriver},
    {res::ID_TOGGLE_INFO_PANE, &CMainFrame::OnToggleInfoPane},
    {res::ID_TOGGLE_DEVICE_VIEW, &CMainFrame::OnToggleDeviceView},
    {res::ID_HIDE_TO_TRAY, &CMainFrame::OnHideToTray},
    {res::ID_OPEN_WINDOW, &CMainFrame::OnOpenWindow},
    {res::ID_TRAY_EXIT, &CMainFrame::OnTrayExit},
    {res::ID_APP_EXIT, &CMainFrame::OnAppExit},
    {res::ID_VIEW_TOOLBAR, &CMainFrame::OnViewToolBar},
    {res::ID_VIEW_STATUS_BAR, &CMainFrame::OnViewStatusBar},
};

constexpr struct
{
    int width, height;
} DeviceViewPaneDefaultSize{230, 260}, SystemInfoPaneDefaultSize{200, 150};
constexpr int LogFontPixelHeight = 15;

// Buttons whose prompt has no second line have no tooltip, though Qt would show their
// text as one.
class NoDefaultToolTip : public QObject
{
public:
    using QObject::QObject;

protected:
    // Returning true swallows the event, so Qt does not show its fallback text; for a button with
    // a tooltip of its own the result is false and Qt shows it as usual.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::ToolTip) {
            const auto* button = qobject_cast<QToolButton*>(watched);
            const int id = button ? CommandId(button->defaultAction()) : 0;
            return PromptOf(id).toolTip.isEmpty();
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

CMainFrame::CMainFrame(CPELRINDoc* document, CommandTarget* application)
    : m_document(document), m_application(application),
      m_trayIcon(std::make_unique<CTrayIcon>(res::IDR_TRAY_MENU, std::make_unique<QtTrayShell>()))
{
    // Closing the frame deletes it, and the application object quits the event loop on the frame's
    // destroyed signal.
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("mainFrame"));
    ListMode = DeviceListMode;
}

// Defined here, where CTrayIcon is a complete type; the header only declares it, and the
// unique_ptr needs the full type to delete it.
CMainFrame::~CMainFrame() = default;

bool CMainFrame::Create()
{
    setWindowTitle(m_document->GetTitle() + QStringLiteral(" - ") +
                   res::LoadText(res::IDR_MAINFRAME));
    setWindowIcon(res::LoadIcon(res::IDR_MAINFRAME));
    m_view = new CPELRINView(m_document, *this, this);
    setCentralWidget(m_view);
    CreateMenus();
    CreateToolBar();
    CreateStatusBar();
    CreatePanes();
    ShowBarChecks();
    // The toolbar can also be hidden from the frame's own context menu.
    connect(m_toolBar, &QToolBar::visibilityChanged, this, &CMainFrame::ShowBarChecks);
    const QString notice = DataFileNotice(QString::fromUtf8(DeviceNameFileName),
                                          g_deviceNameTable.LoadDeviceNames(DeviceNameFileName));
    if (!notice.isEmpty()) {
        m_deviceLog.Append(notice);
    }
    return true;
}

// Called after Create and the document's OnNewDocument have both succeeded, since it loads the
// port table and starts the view's status timer.
void CMainFrame::InitialUpdate()
{
    m_view->OnInitialUpdate();
}

void CMainFrame::CreateMenus()
{
    const res::MenuResource* mainMenu = res::FindMenu(res::IDR_MAINFRAME);
    for (const res::PopupResource& popup : mainMenu->popups) {
        QMenu* menu = BuildPopupMenu(popup, this, [this](int id) { OnCmdMsg(id); });
        menuBar()->addMenu(menu);
    }
    m_viewMenu = menuBar()->actions().at(2)->menu();
    for (const int id : {res::ID_VIEW_STATUS_BAR, res::ID_TOGGLE_INFO_PANE, res::ID_VIEW_TOOLBAR,
                         res::ID_TOGGLE_DEVICE_VIEW}) {
        FindCommandAction(m_viewMenu, id)->setCheckable(true);
    }
}

void CMainFrame::ShowBarChecks()
{
    // Whether each bar is meant to be shown, also while the frame is not (at the start, in
    // the tray): a screen reader reads the checks without opening the menu.
    ViewMenuItem(res::ID_VIEW_TOOLBAR)->setChecked(!m_toolBar->isHidden());
    ViewMenuItem(res::ID_VIEW_STATUS_BAR)->setChecked(!statusBar()->isHidden());
}

void CMainFrame::CreateToolBar()
{
    m_toolBar = addToolBar(QString());
    m_toolBar->setObjectName(QStringLiteral("toolBar"));
    m_toolBar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    m_toolBar->setIconSize(QSize(res::ToolbarImageSize, res::ToolbarImageSize));
    auto* toolTips = new NoDefaultToolTip(this);
    for (const res::ToolbarButtonResource& button : res::MainToolbar()) {
        auto* action =
            new QAction(res::LoadIcon(button.iconId), res::MenuText(button.label), m_toolBar);
        const CommandPrompt prompt = PromptOf(button.id);
        action->setData(button.id);
        action->setStatusTip(prompt.statusText);
        action->setToolTip(prompt.toolTip);
        connect(action, &QAction::triggered, this, [this, id = button.id] { OnCmdMsg(id); });
        m_toolBar->addAction(action);
        // The button widget exists only once the action has been added. All buttons share the one
        // filter, which the frame owns.
        m_toolBar->widgetForAction(action)->installEventFilter(toolTips);
    }
    // Every button as wide as the widest and as high as the tallest.
    QSize largest;
    // A new QSize is -1 by -1, so the first hint replaces it and later ones can only enlarge it:
    // hints of 60x50 and 48x56 give 60x56. The size is applied in a second loop because the
    // maximum is known only after the last button.
    for (QAction* action : m_toolBar->actions()) {
        largest = largest.expandedTo(m_toolBar->widgetForAction(action)->sizeHint());
    }
    for (QAction* action : m_toolBar->actions()) {
        m_toolBar->widgetForAction(action)->setFixedSize(largest);
    }
}

void CMainFrame::CreateStatusBar()
{
    auto* idle = new QLabel(res::LoadText(res::IDS_IDLE_MESSAGE));
    idle->setObjectName(QStringLiteral("idleMessage"));
    statusBar()->addWidget(idle, 1);
    m_callModality = new CallModality(this);
    QLabel* indicators[3];
    int i = 0;
    for (const int id : {res::ID_INDICATOR_CAPS, res::ID_INDICATOR_NUM, res::ID_INDICATOR_SCRL}) {
        auto* indicator = new QLabel;
        indicator->setObjectName(QStringLiteral("indicator%1").arg(id));
        indicator->setAlignment(Qt::AlignCenter);
        indicator->setMinimumWidth(indicator->fontMetrics().horizontalAdvance(res::LoadText(id)) +
                                   8);
        statusBar()->addPermanentWidget(indicator);
        indicators[i++] = indicator;
    }
    new LockKeyIndicators(indicators[0], indicators[1], indicators[2], this);
}

void CMainFrame::CreatePanes()
{
    m_deviceViewPane = new CCoolBar(
        CCoolBar::DeviceViewTitle(),
        QSize(DeviceViewPaneDefaultSize.width, DeviceViewPaneDefaultSize.height), this);
    m_deviceViewPane->setObjectName(QStringLiteral("pane%1").arg(res::IDC_DEVICE_VIEW_PANE));
    m_systemInfoPane = new CCoolBar(
        CCoolBar::SystemInfoTitle(),
        QSize(SystemInfoPaneDefaultSize.width, SystemInfoPaneDefaultSize.height), this);
    m_systemInfoPane->setObjectName(QStringLiteral("pane%1").arg(res::IDC_SYSTEM_INFO_PANE));

    m_logTabs = new CCoolTabCtrl(TabStyleBottom);
    m_logTabs->setObjectName(QStringLiteral("ctl%1").arg(res::IDC_LOG_TABS));
    m_logTabs->setAccessibleName(CCoolBar::SystemInfoTitle());
    m_systemInfoPane->SetChild(m_logTabs);

    m_navigationTree = new QTreeWidget;
    m_navigationTree->setObjectName(QStringLiteral("ctl%1").arg(res::IDC_NAVIGATION_TREE));
    m_navigationTree->setHeaderHidden(true);
    m_navigationTree->setAccessibleName(CCoolBar::DeviceViewTitle());
    auto* root = new QTreeWidgetItem(m_navigationTree, {QStringLiteral("PELRIN")});
    root->setIcon(0, res::LoadIcon(res::IDI_TREE_ROOT));
    auto* devices = new QTreeWidgetItem(root, {tr("设备信息")});
    devices->setIcon(0, res::LoadIcon(res::IDI_DEVICES));
    auto* ports = new QTreeWidgetItem(root, {tr("虚拟串口映射")});
    ports->setIcon(0, res::LoadIcon(res::IDI_PORTS));
    m_deviceViewPane->SetChild(m_navigationTree);
    connect(m_navigationTree, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* current) {
                if (current) {
                    OnNavigationSelChanged(current->text(0));
                }
            });

    const QFont logFont = res::PixelFont("宋体", LogFontPixelHeight);
    const struct
    {
        MessageLog* log;
        int paneId;
        const char* tabText;
        int iconId;
    } logs[] = {{&m_deviceLog, res::IDC_DEVICE_LOG, QT_TR_NOOP("设备信息"), res::IDI_DEVICES},
                {&m_portLog, res::IDC_PORT_LOG, QT_TR_NOOP("虚拟串口信息"), res::IDI_PORTS}};
    for (const auto& l : logs) {
        auto* pane = new QPlainTextEdit;
        pane->setObjectName(QStringLiteral("ctl%1").arg(l.paneId));
        pane->setAccessibleName(tr(l.tabText));
        // Tab moves on instead of typing into the log: no keyboard user is caught there.
        pane->setTabChangesFocus(true);
        pane->setFont(logFont);
        pane->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        pane->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        pane->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        l.log->SetPane(pane);
        m_logTabs->AppendPage(pane, tr(l.tabText), l.iconId);
    }
    m_logTabs->Refresh();

    addDockWidget(Qt::LeftDockWidgetArea, m_deviceViewPane);
    addDockWidget(Qt::BottomDockWidgetArea, m_systemInfoPane);
    // The bottom pane runs across the whole width, under the left one.
    setCorner(Qt::BottomLeftCorner, Qt::BottomDockWidgetArea);
    setCorner(Qt::BottomRightCorner, Qt::BottomDockWidgetArea);
    for (CCoolBar* pane : {m_deviceViewPane, m_systemInfoPane}) {
        connect(pane, &CCoolBar::ViewItemUnchecked, this,
                [this](int id) { ViewMenuItem(id)->setChecked(false); });
    }

    ViewMenuItem(res::ID_TOGGLE_INFO_PANE)->setChecked(true);
    ViewMenuItem(res::ID_TOGGLE_DEVICE_VIEW)->setChecked(true);
}

QAction* CMainFrame::ViewMenuItem(int commandId) const
{
    return FindCommandAction(m_viewMenu, commandId);
}

bool CMainFrame::OnCmdMsg(int id)
{
    // One device call at a time, and nothing else meanwhile; ending the program waits
    // for the call.
    if (DeviceCallRunning() && id != res::ID_APP_EXIT && id != res::ID_TRAY_EXIT) {
        return false;
    }
    if (m_view->OnCmdMsg(id) || DispatchCommand<CMainFrame>(*this, FrameCommands, id)) {
        return true;
    }
    return m_application && m_application->OnCmdMsg(id);
}

// Any other text, such as the root's PELRIN, matches neither branch and leaves the current list in
// place.
void CMainFrame::OnNavigationSelChanged(const QString& itemText)
{
    if (itemText == tr("设备信息")) {
        m_view->ShowDeviceList();
    } else if (itemText == tr("虚拟串口映射")) {
        m_view->ShowPortList();
    }
}

void CMainFrame::OnSearch()
{
    m_deviceCommands.Search();
}

void CMainFrame::OnDeviceSettings()
{
    m_deviceCommands.EditSettings();
}

void CMainFrame::OnViewDeviceParams()
{
    m_deviceCommands.ViewSettings();
}

void CMainFrame::OnResetDevice()
{
    m_maintenanceCommands.ResetDevice();
}

void CMainFrame::OnChangePassword()
{
    m_maintenanceCommands.ChangePassword();
}

void CMainFrame::OnWebSetting()
{
    m_maintenanceCommands.OpenWebPage();
}

void CMainFrame::AddPort()
{
    m_portCommands.AddPort();
}

void CMainFrame::InstallDriver()
{
    m_portCommands.InstallDriver();
}

void CMainFrame::OnClearLog()
{
    m_deviceLog.Clear();
    m_portLog.Clear();
}

void CMainFrame::closeEvent(QCloseEvent* event)
{
    if (m_callModality->PutOffClose()) {
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}

void CMainFrame::OnAppExit()
{
    close();
}

void CMainFrame::OnViewToolBar()
{
    m_toolBar->setVisible(m_toolBar->isHidden());
    ShowBarChecks();
}

void CMainFrame::OnViewStatusBar()
{
    statusBar()->setVisible(statusBar()->isHidden());
    ShowBarChecks();
}
