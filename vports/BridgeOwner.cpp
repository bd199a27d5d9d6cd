/*
 * Derives a port's bridge arguments from its table entry and finds who holds its bridge, both by
 * way of the peer name, since the bridge opens the pair's other end.
 */
#include "vports/BridgeOwner.h"

#include "core/GbkText.h"
#include "platform/vspd/vspdport.h"
#include "vports/BridgeProcess.h"
#include "vports/PortTable.h"
#include "vports/VirtualPairDriver.h"

#include <climits>

bool PortBridgeArguments(const VirtualPortEntry& entry, std::vector<std::string>& argv,
                         std::string* error)
{
    const std::string name(gbk::FieldText(entry.portName, sizeof entry.portName));
    if (entry.mode == TcpClient) {
        return BridgeArguments(
            peerName(name), gbk::FieldText(entry.remoteAddress, sizeof entry.remoteAddress),
            gbk::FieldText(entry.remotePortText, sizeof entry.remotePortText), argv, error);
    }
    // The empty host leaves only the port in the argv. The stored local address is not passed on.
    return BridgeArguments(peerName(name), {},
                           gbk::FieldText(entry.localPortText, sizeof entry.localPortText), argv,
                           error);
}

std::optional<BridgeHolder> PortBridgeHolder(std::string_view portName)
{
    const std::string peer = peerName(portName);
    char portDirectory[PATH_MAX];
    // The name is checked before it becomes part of a lock path. A bad name or an unresolved
    // directory reads as no holder, not as an error.
    if (!VspdIsValidPortName(peer.data(), peer.size()) ||
        VspdPortDirectory(portDirectory, sizeof portDirectory) == 0) {
        return std::nullopt;
    }
    return BridgeLockHolder(PairEndLockPath(portDirectory, peer));
}

bool PortShownStarted(const VirtualPortEntry& entry)
{
    return entry.running == 1 ||
           PortBridgeHolder(gbk::FieldText(entry.portName, sizeof entry.portName)).has_value();
}
