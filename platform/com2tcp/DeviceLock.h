#pragma once

#include "protocols/locks/BridgeLock.h"

#include <string>

// Takes the device's bridge lock (protocols/locks/BridgeLock.h) in the port directory, before the
// device is opened: a second bridge on the same device never touches it. The line it
// leaves names this process and, inside the bridge service, its unit.
[[nodiscard]] bool TakeDeviceLock(const std::string& devicePath, BridgeLock& lock,
                                  std::string* error);
