#pragma once

#include <string>
#include <vector>

class PortTable;

// What one look at the started bridges found.
struct BridgeCheck
{
    int ended = 0;                       // ports marked not started in this look
    bool unreadable = false;             // the process directory could not be read
    std::vector<std::string> endedPorts; // their names
};

// The status monitor's work: every started port whose bridge has ended, become a zombie
// or turned into another program is marked not started and its process reaped and
// released. A port whose bridge cannot be tested (procRoot unreadable) is marked not
// started too, and its bridge ended, so no bridge runs that the list does not show.
// Costs a poll and a read of one small file per started port, nothing per other process.
[[nodiscard]] BridgeCheck CheckStartedBridges(PortTable& table,
                                              const std::string& procRoot = "/proc");
