// pelrin as a user leaves it before logging out: the same application object and start-up
// as the program, with the bridge of the first port started from the port list. Prints
// "bridge <pid>" once the bridge runs.
#include "app/CMainFrame.h"
#include "app/CPELRINApp.h"
#include "app/CPELRINView.h"
#include "controls/ListCtrl.h"
#include "resources/ResourceIds.h"
#include "vports/PortTable.h"

#include <QApplication>
#include <QTimer>
#include <cstdio>

static CPELRINApp theApp;

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    // Runs once the event loop does, after the start-up.
    QTimer::singleShot(0, [] {
        CPELRINView* view = theApp.MainFrame()->View();
        view->ShowPortList();
        view->List()->setCurrentCell(0, 1);
        view->OnCmdMsg(res::ID_START_BRIDGE);
        const VirtualPortEntry* port = g_portTable.Head();
        std::printf("bridge %d\n", port && port->running ? int(port->processId) : 0);
        std::fflush(stdout);
    });
    return theApp.Run();
}
