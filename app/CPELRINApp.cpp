#include "app/CPELRINApp.h"

#include "app/CAboutDlg.h"
#include "app/CMainFrame.h"
#include "app/CPELRINDoc.h"
#include "app/Translations.h"
#include "resources/ResourceIds.h"
#include "resources/StringTable.h"
#include "resources/ui/Fonts.h"
#include "uicommon/MessageBox.h"
#include "vports/BridgeProcess.h"

#include <QApplication>
#include <csignal>
#include <cstdlib>

CPELRINApp* CPELRINApp::s_instance = nullptr;
bool CPELRINApp::s_processExiting = false;

namespace {

constexpr CommandMapEntry<CPELRINApp> AppCommands[] = {
    {res::ID_APP_ABOUT, &CPELRINApp::OnAbout},
};

void IgnoreWrite(int) {}

// A write to a peer that has gone (the X server at a logout, before its connection is seen
// to break) fails with EPIPE instead of ending the program by signal before it has ended its
// bridges. A handler rather than SIG_IGN: what the program starts gets the default at exec.
void SurviveBrokenPipes()
{
    struct sigaction action = {};
    action.sa_handler = IgnoreWrite;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGPIPE, &action, nullptr);
}

} // namespace

CPELRINApp::CPELRINApp()
{
    s_instance = this;
}

CPELRINApp::~CPELRINApp()
{
    // Once exit() has run, Qt's own globals are gone: the window can no longer be
    // destroyed, only left to the end of the process.
    if (!s_processExiting) {
        delete m_mainFrame;
    }
    if (s_instance == this) {
        s_instance = nullptr;
    }
}

void CPELRINApp::SetLanguage(pelrin::Language language)
{
    m_language = language;
}

pelrin::Language CPELRINApp::InterfaceLanguage() const
{
    return m_language.value_or(pelrin::LanguageFromEnvironment());
}

void CPELRINApp::OnProcessExit()
{
    s_processExiting = true;
    // Still running: exit() was called from inside the event loop, as Qt's X11 plugin
    // does when the display goes away. Qt cannot be used any more, but the bridges must
    // not outlive the program; every data file is only ever replaced whole, so nothing
    // is left half-written.
    if (s_instance && s_instance->m_running) {
        s_instance->m_running = false;
        StopAllBridges();
    }
}

bool CPELRINApp::InitInstance()
{
    // Registered once Qt is up, so it runs before this object and Qt's early globals
    // are destroyed.
    static const bool exitHandlerRegistered = std::atexit(&CPELRINApp::OnProcessExit) == 0;
    (void)exitHandlerRegistered;
    InstallTranslations(InterfaceLanguage());
    QApplication::setApplicationName(res::LoadText(res::IDS_APP_NAME));
    QApplication::setOrganizationName(FrameworkProfile::Organization);
    // Hiding to the tray hides the last window; only closing the main frame ends the program.
    QApplication::setQuitOnLastWindowClosed(false);
    m_profile.Load(4);

    m_document = std::make_unique<CPELRINDoc>();
    auto* frame = new CMainFrame(m_document.get(), this);
    if (!frame->Create() || !m_document->OnNewDocument()) {
        delete frame;
        m_document.reset();
        ShowMessageBox(nullptr, res::LoadText(res::IDS_FAILED_TO_CREATE_DOC));
        return false;
    }
    m_mainFrame = frame;
    QObject::connect(frame, &QObject::destroyed, qApp, &QCoreApplication::quit,
                     Qt::QueuedConnection);
    frame->InitialUpdate();
    frame->show();
    frame->repaint();
    m_running = true;
    return true;
}

int CPELRINApp::ExitInstance(int exitCode)
{
    m_running = false;
    StopAllBridges();
    m_profile.Save();
    return exitCode;
}

int CPELRINApp::Run()
{
    SurviveBrokenPipes();
    res::InstallFontSubstitutes();
    InstallTranslations(InterfaceLanguage());
    // Before any file is read: a second window would overwrite the first one's files.
    if (!m_dataDirectory.Take()) {
        return 1;
    }
    if (!InitInstance()) {
        return ExitInstance(1);
    }
    return ExitInstance(QApplication::exec());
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
