#include "app/CPELRINApp.h"

#include "app/CAboutDlg.h"
#include "app/CMainFrame.h"
#include "app/CPELRINDoc.h"
#include "resources/ResourceIds.h"
#include "resources/StringTable.h"
#include "uicommon/MessageBox.h"
#include "vports/BridgeProcess.h"

#include <QApplication>

CPELRINApp* CPELRINApp::s_instance = nullptr;

namespace {

constexpr CommandMapEntry<CPELRINApp> AppCommands[] = {
    {res::ID_APP_ABOUT, &CPELRINApp::OnAbout},
};

} // namespace

CPELRINApp::CPELRINApp()
{
    s_instance = this;
}

CPELRINApp::~CPELRINApp()
{
    delete m_mainFrame;
    if (s_instance == this) {
        s_instance = nullptr;
    }
}

bool CPELRINApp::InitInstance()
{
    QApplication::setApplicationName(QString::fromUtf8(res::LoadString(res::IDS_APP_NAME)));
    QApplication::setOrganizationName(FrameworkProfile::Organization);
    // Hiding to the tray hides the last window; only closing the main frame ends the program.
    QApplication::setQuitOnLastWindowClosed(false);
    m_profile.Load(4);

    m_document = std::make_unique<CPELRINDoc>();
    auto* frame = new CMainFrame(m_document.get(), this);
    if (!frame->Create() || !m_document->OnNewDocument()) {
        delete frame;
        m_document.reset();
        ShowMessageBox(nullptr, QString::fromUtf8(res::LoadString(res::IDS_FAILED_TO_CREATE_DOC)));
        return false;
    }
    m_mainFrame = frame;
    QObject::connect(frame, &QObject::destroyed, qApp, &QCoreApplication::quit,
                     Qt::QueuedConnection);
    frame->InitialUpdate();
    frame->show();
    frame->repaint();
    return true;
}

int CPELRINApp::ExitInstance(int exitCode)
{
    StopAllBridges();
    m_profile.Save();
    return exitCode;
}

bool CPELRINApp::OnCmdMsg(int id)
{
    return DispatchCommand<CPELRINApp>(*this, AppCommands, id);
}

void CPELRINApp::OnAbout()
{
    CAboutDlg dialog(MainFrame());
    dialog.exec();
}

CMainFrame* CPELRINApp::MainFrame() const
{
    return m_mainFrame;
}
