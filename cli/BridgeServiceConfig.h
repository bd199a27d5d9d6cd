#pragma once

#include <map>
#include <string>

// The bridge service's settings file, one per host (pelrin-bridge@.service reads
// $XDG_CONFIG_HOME/pelrin/bridge-service.conf). A line is a setting, blank lines and lines
// starting with '#' are skipped:
//   metrics-listen COM5 127.0.0.1:9751
// serves the metrics of COM5's bridge at that address (each port's service is a process
// of its own, so each port has an address of its own).
struct BridgeServiceConfig
{
    std::map<std::string, std::string> metricsListen; // port name -> ADDRESS:PORT
};

// Reads the file; a missing file is an empty configuration. False with *error naming the
// file and line when it cannot be read or a line is not a setting (*unreadable tells
// which of the two it was).
[[nodiscard]] bool LoadBridgeServiceConfig(const std::string& path, BridgeServiceConfig& config,
                                           bool* unreadable, std::string* error);
