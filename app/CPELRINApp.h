#pragma once

#include "app/CommandTarget.h"
#include "app/DataDirectoryClaim.h"
#include "app/FrameworkProfile.h"
#include "core/InterfaceLanguage.h"

#include <QPointer>
#include <memory>
#include <optional>

class CMainFrame;
class CPELRINDoc;

// The application object: owns the life of the program. InitInstance builds the
// document, the main frame and its view and shows the window; ExitInstance runs after
// the window is gone and ends every started bridge.
class CPELRINApp : public CommandTarget
{
public:
    CPELRINApp();
    ~CPELRINApp() override;
    CPELRINApp(const CPELRINApp&) = delete;
    CPELRINApp& operator=(const CPELRINApp&) = delete;

    // The interface's language, over the locale's; before InitInstance.
    void SetLanguage(pelrin::Language language);
    [[nodiscard]] bool InitInstance();
    int ExitInstance(int exitCode = 0);
    // The framework's main routine, once the QApplication exists: the data directory's
    // lock, start-up, the event loop, shutdown. Returns the program's exit code (1 when
    // another window holds the data directory).
    int Run();

    bool OnCmdMsg(int id) override;
    void OnAbout();

    // The main window while it exists.
    [[nodiscard]] CMainFrame* MainFrame() const;
    [[nodiscard]] CPELRINDoc* Document() const { return m_document.get(); }

    // The one application object.
    static CPELRINApp* Instance() { return s_instance; }

private:
    [[nodiscard]] pelrin::Language InterfaceLanguage() const;
    static void OnProcessExit();

    static CPELRINApp* s_instance;
    static bool s_processExiting;

    DataDirectoryClaim m_dataDirectory; // held by Run, for the real program's whole life
    FrameworkProfile m_profile;
    std::unique_ptr<CPELRINDoc> m_document;
    QPointer<CMainFrame> m_mainFrame;           // the frame deletes itself when closed
    std::optional<pelrin::Language> m_language; // unset: the locale's
    bool m_running = false;                     // from a successful InitInstance to ExitInstance
};
