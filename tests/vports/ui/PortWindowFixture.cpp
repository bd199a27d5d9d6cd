/*
 * Runs the real main window for port tests inside a temporary directory that Start makes the
 * current one. Ports added by AddPort live in the global port table, and Reset takes them down
 * again together with their driver pairs. Finish calls Reset first and then deletes the
 * application and the directory, so nothing may use the window after it.
 */
#include "tests/vports/ui/PortWindowFixture.h"

#include "app/CMainFrame.h"
#include "app/CPELRINApp.h"
#include "app/CPELRINView.h"
#include "controls/ListCtrl.h"
#include "resources/ui/Fonts.h"
#include "tests/support/TempDir.h"
#include "vports/BridgeProcess.h"
#include "vports/PortTable.h"
#include "vports/VirtualPairDriver.h"

#include <QTest>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <unistd.h>

bool PortWindowFixture::Start()
{
    res::InstallFontSubstitutes();
    m_dir = new TempDir;
    if (chdir(m_dir->Path().c_str()) != 0) {
        return false;
    }
    // The bridges' log files go to the test's directory, never to the user's.
    setenv("XDG_STATE_HOME", m_dir->File("state").c_str(), 1);
    // The handler keeps a pointer to this fixture, so Finish has to take it out before the fixture
    // goes.
    SetMessageBoxHandler([this](const MessageBoxRequest& r) { boxes << r; });
    m_app = new CPELRINApp;
    return m_app->InitInstance();
}

void PortWindowFixture::Reset()
{
    // Each entry supplies the bridge and the port name for the teardown, so the table is cleared
    // only after the loop.
    for (VirtualPortEntry* e = g_portTable.Head(); e; e = e->next) {
        TerminateBridge(*e);
        (void)DeleteVirtualPair(e->portName);
    }
    g_portTable.Clear();
    boxes.clear();
    unlink("VCom.inf");
}

void PortWindowFixture::Finish()
{
    Reset();
    delete m_app;
    m_app = nullptr;
    SetMessageBoxHandler({});
    delete m_dir;
    m_dir = nullptr;
}

CMainFrame* PortWindowFixture::Frame() const
{
    return m_app->MainFrame();
}

ListCtrl* PortWindowFixture::List() const
{
    return Frame()->View()->List();
}

VirtualPortEntry* PortWindowFixture::AddPort(const std::string& name, const std::string& host,
                                             const std::string& port, int mode)
{
    const std::string peer = peerName(name);
    if (!CreateVirtualPair(name, peer)) {
        return nullptr;
    }
    auto entry = std::make_unique<VirtualPortEntry>();
    std::strncpy(entry->portName, name.c_str(), sizeof entry->portName - 1);
    const bool client = !host.empty();
    // The caps fit a dotted IPv4 address of at most 15 characters and a port number of at most 5;
    // longer text is cut.
    std::strncpy(entry->localAddress, client ? "NULL" : "127.0.0.1", 15);
    std::strncpy(entry->localPortText, client ? "NULL" : port.c_str(), 5);
    std::strncpy(entry->remoteAddress, client ? host.c_str() : "NULL", 15);
    std::strncpy(entry->remotePortText, client ? port.c_str() : "NULL", 5);
    // A nonzero mode wins; with 0, a given host makes a client and an empty one a server.
    entry->mode = mode != 0 ? mode : client ? TcpClient : TcpServer;
    VirtualPortEntry* raw = entry.get();
    g_portTable.InsertPortEntry(std::move(entry));
    return raw;
}

void PortWindowFixture::SelectRow(int row) const
{
    ListCtrl* list = List();
    // visualRect answers in viewport coordinates, so the click goes to the viewport and not to the
    // list itself.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualRect(list->model()->index(row, 1)).center());
}

QStringList PortWindowFixture::Column(int column) const
{
    QStringList texts;
    for (int row = 0; row < List()->GetItemCount(); ++row) {
        texts << List()->GetItemText(row, column);
    }
    return texts;
}
