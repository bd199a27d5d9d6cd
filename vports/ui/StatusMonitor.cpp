#include "vports/ui/StatusMonitor.h"

#include "vports/BridgeMonitor.h"
#include "vports/PortTable.h"
#include "vports/ui/BridgeLinks.h"
#include "vports/ui/PortHost.h"

namespace {

std::string& ProcessDirectory()
{
    static std::string directory = "/proc";
    return directory;
}

} // namespace

void SetMonitorProcessDirectory(std::string directory)
{
    ProcessDirectory() = std::move(directory);
}

void StatusMonitor::OnTick()
{
    if (m_failureBoxOpen) {
        return;
    }
    const BridgeCheck check = CheckStartedBridges(g_portTable, ProcessDirectory());
    for (const std::string& port : check.endedPorts) {
        m_links.Ended(port);
    }
    if (check.ended > 0) {
        m_host.ShowPortList();
    }
    if (check.unreadable) {
        m_failureBoxOpen = true;
        m_host.ShowMessage(QStringLiteral("CreateToolhelp32Snapshot 调用失败"));
        m_failureBoxOpen = false;
    }
}
