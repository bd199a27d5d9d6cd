#pragma once

#include "cli/Invocation.h"

// The configuration every device subcommand reads before it sends anything:
// PELRIN_DEVICE_PORT, PELRIN_DISCOVERY_ADDRS and the search file. A wrong one is named
// with its reason rather than searched around: false with the lines printed and *status
// ExitUsage (ExitFailure for a search file that cannot be read).
[[nodiscard]] bool CheckDeviceConfiguration(const Invocation& call, int* status);
