#pragma once

struct VirtualPortEntry;

// Ends the bridge process of one port (the process handle is a pidfd). The result is
// not looked at: a bridge that already ended cannot be ended again.
void TerminateBridge(const VirtualPortEntry& entry);

// Ends the bridge of every started port of the port table, at shutdown. Nothing else
// changes: the running flags stay, nothing is saved.
void StopAllBridges();
