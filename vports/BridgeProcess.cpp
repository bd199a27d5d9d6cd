#include "vports/BridgeProcess.h"

#include "vports/PortTable.h"

#include <csignal>
#include <sys/syscall.h>
#include <unistd.h>

void TerminateBridge(const VirtualPortEntry& entry)
{
    if (entry.process >= 0) {
        // Through the pidfd, so a process that reused the PID is never hit.
        syscall(SYS_pidfd_send_signal, entry.process, SIGTERM, nullptr, 0);
    }
}

void StopAllBridges()
{
    for (const VirtualPortEntry* e = g_portTable.Head(); e; e = e->next) {
        if (e->running != 0) {
            TerminateBridge(*e);
        }
    }
}
