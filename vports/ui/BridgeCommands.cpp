#include "vports/ui/BridgeCommands.h"

#include "core/GbkText.h"
#include "vports/BridgeOwner.h"
#include "vports/BridgeProcess.h"
#include "vports/PortOptions.h"
#include "vports/PortTable.h"
#include "vports/VComFile.h"
#include "vports/VirtualPairDriver.h"
#include "vports/ui/BridgeLinks.h"
#include "vports/ui/BridgeRefusals.h"
#include "vports/ui/PortHost.h"

namespace {

// Port list columns the bridge commands read.
constexpr int PortNameColumn = 1;
constexpr int LocalPortColumn = 3;
constexpr int RemoteAddressColumn = 4;
constexpr int RemotePortColumn = 5;
constexpr int ModeColumn = 6;

std::string CellText(const PortHost& host, int row, int column)
{
    return gbk::FromUtf8(host.ListItemText(row, column).toStdString());
}

} // namespace

void BridgeCommands::StartBridge()
{
    // The monitor may have refilled the list while the menu was open.
    const int row = m_host.SelectedRow();
    if (row < 0) {
        return;
    }
    const QString mode = m_host.ListItemText(row, ModeColumn);
    std::string host;
    std::string portText;
    if (mode == QStringLiteral("TCP server")) {
        portText = CellText(m_host, row, LocalPortColumn);
    } else if (mode == QStringLiteral("TCP client")) {
        host = CellText(m_host, row, RemoteAddressColumn);
        portText = CellText(m_host, row, RemotePortColumn);
    } else {
        return;
    }
    const std::string name = CellText(m_host, row, PortNameColumn);
    // A bridge is only started for a port that can keep it: one the table holds and
    // that has none running, so no bridge ever runs that nobody can stop.
    VirtualPortEntry* entry = g_portTable.FindPortEntry(name);
    if (!entry || entry->running != 0) {
        return;
    }
    // One bridge per port: a service or another program may run this one.
    if (const auto holder = PortBridgeHolder(name)) {
        m_host.ShowMessage(
            BridgeRefusals::StartRefused(m_host.ListItemText(row, PortNameColumn), *holder));
        m_host.ShowPortList();
        return;
    }
    std::vector<std::string> argv;
    std::string error;
    int reports = -1;
    const bool made = BridgeArguments(peerName(name), host, portText, argv, &error);
    if (made) {
        ApplyPortOptions(LoadPortOptions(PortTableFileName, name), argv);
    }
    if (!made || !LaunchBridge(argv, entry->process, entry->processId, reports, &error)) {
        // Not started: the row says so, the port log says why.
        m_links.StartFailed(name, error);
        m_host.ShowPortList();
        return;
    }
    entry->running = 1;
    m_links.Started(name, reports);
    m_host.ShowPortList();
}

void BridgeCommands::StopBridge()
{
    const int row = m_host.SelectedRow();
    if (row >= 0) {
        const std::string name = CellText(m_host, row, PortNameColumn);
        bool stopped = false;
        for (VirtualPortEntry* e = g_portTable.Head(); e && !stopped; e = e->next) {
            if (gbk::FieldText(e->portName, sizeof e->portName) == name && e->running != 0) {
                e->running = 0;
                TerminateBridge(*e);
                m_links.Stopped(name);
                stopped = true;
            }
        }
        // A bridge that is not ours is not ours to end.
        const auto holder = stopped ? std::nullopt : PortBridgeHolder(name);
        if (holder) {
            m_host.ShowMessage(
                BridgeRefusals::StopRefused(m_host.ListItemText(row, PortNameColumn), *holder));
        }
    }
    m_host.ShowPortList();
}
