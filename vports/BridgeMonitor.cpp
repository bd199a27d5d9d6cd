/*
 * Looks once at each started port of the table, and any whose bridge is not shown to be alive is
 * ended and reported by name.
 */
#include "vports/BridgeMonitor.h"

#include "core/GbkText.h"
#include "vports/BridgeProcess.h"
#include "vports/PortTable.h"

BridgeCheck CheckStartedBridges(PortTable& table, const std::string& procRoot)
{
    BridgeCheck check;
    for (VirtualPortEntry* e = table.Head(); e; e = e->next) {
        if (e->running == 0) {
            continue;
        }
        const BridgeLiveness liveness =
            BridgeAlive(e->process, e->processId, BridgeProgramName, procRoot);
        if (liveness == BridgeLiveness::Alive) {
            continue;
        }
        check.unreadable |= liveness == BridgeLiveness::Unknown;
        // The entry itself stays in the table, so e->next still leads on after its bridge has been
        // ended.
        e->running = 0;
        // Reaps an ended bridge at once; ends one that can no longer be watched.
        TerminateBridge(*e);
        ++check.ended;
        check.endedPorts.emplace_back(gbk::FieldText(e->portName, sizeof e->portName));
    }
    return check;
}
