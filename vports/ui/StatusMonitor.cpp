#include "vports/ui/StatusMonitor.h"

#include "uicommon/ListMode.h"
#include "vports/BridgeMonitor.h"
#include "vports/BridgeOwner.h"
#include "vports/PortTable.h"
#include "vports/ui/BridgeLinks.h"
#include "vports/ui/LinkTexts.h"
#include "vports/ui/PortHost.h"

namespace {

std::string& ProcessDirectory()
{
    static std::string directory = "/proc";
    return directory;
}

// The port list's state column, row by row in table order.
constexpr int StatusColumn = 7;

// A row whose state text no longer says what is: a bridge elsewhere came or went.
bool StatusColumnStale(const PortHost& host)
{
    int row = 0;
    for (const VirtualPortEntry* e = g_portTable.Head(); e; e = e->next, ++row) {
        const bool shown = host.ListItemText(row, StatusColumn) == LinkTexts::RunState(true);
        if (shown != PortShownStarted(*e)) {
            return true;
        }
    }
    return false;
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
    m_daemon.Ensure();
    Refresh(false);
}

void StatusMonitor::Refresh(bool afresh)
{
    const BridgeCheck check = CheckStartedBridges(g_portTable, ProcessDirectory());
    for (const std::string& port : check.endedPorts) {
        m_links.Ended(port);
    }
    // An ended bridge of ours brings the port list back; one elsewhere, or a restart of
    // the daemon, only renews it.
    if (check.ended > 0 || (ListMode == PortListMode && (afresh || StatusColumnStale(m_host)))) {
        m_host.ShowPortList();
    }
    if (check.unreadable) {
        m_failureBoxOpen = true;
        m_host.ShowMessage(tr("CreateToolhelp32Snapshot 调用失败"));
        m_failureBoxOpen = false;
    }
}
