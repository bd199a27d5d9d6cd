// The bridge status monitor: every second, each started port's bridge is tested.
#include "vports/ui/StatusMonitor.h"

#include "app/CPELRINView.h"
#include "app/MessageBox.h"
#include "vports/BridgeMonitor.h"
#include "vports/PortTable.h"

namespace {

std::string& ProcessDirectory()
{
    static std::string directory = "/proc";
    return directory;
}

// While the failure box is open the timer keeps firing; those ticks are skipped, so
// boxes never pile up.
bool g_failureBoxOpen = false;

} // namespace

void SetMonitorProcessDirectory(std::string directory)
{
    ProcessDirectory() = std::move(directory);
}

void CPELRINView::OnStatusTimer()
{
    if (g_failureBoxOpen) {
        return;
    }
    const BridgeCheck check = CheckStartedBridges(g_portTable, ProcessDirectory());
    if (check.ended > 0) {
        ShowPortList();
    }
    if (check.unreadable) {
        g_failureBoxOpen = true;
        ShowMessageBox(window(), QStringLiteral("CreateToolhelp32Snapshot 调用失败"));
        g_failureBoxOpen = false;
    }
}
