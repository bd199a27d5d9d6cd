#pragma once

#include "protocols/locks/BridgeLock.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct VirtualPortEntry;

// The bridge's argv for a port of the table, from its stored fields as the port list shows
// them: a TCP client port bridges to its remote address and port, any other to its local
// port (see BridgeArguments).
[[nodiscard]] bool PortBridgeArguments(const VirtualPortEntry& entry,
                                       std::vector<std::string>& argv,
                                       std::string* error = nullptr);

// Who has the bridge of the port now (its pair end's device lock): a bridge of the service,
// of another window or of pelrinctl. None when no bridge runs on it. Tests the lock only;
// neither the lock nor the device is taken.
[[nodiscard]] std::optional<BridgeHolder> PortBridgeHolder(std::string_view portName);

// Whether the port list shows the port as started: its bridge is ours (running), or runs
// elsewhere.
[[nodiscard]] bool PortShownStarted(const VirtualPortEntry& entry);
