#pragma once

#include <string>
#include <string_view>
#include <sys/types.h>

// Whose bridge a port has now, from its device lock: looked at, never taken.
struct PortBridgeState
{
    enum class Runner
    {
        Stopped,
        Window,  // a bridge the window of the data directory started
        Service, // the port's bridge service
        Other,   // anyone else: pelrinctl bridge run, com2tcp by hand, another window
    };
    Runner runner = Runner::Stopped;
    pid_t pid = 0;       // the bridge's, 0 when stopped or not yet known
    std::string service; // the service's unit, for Runner::Service

    [[nodiscard]] bool Running() const { return runner != Runner::Stopped; }
    // "stopped", "window", "service", "other": the JSON's and the table's word.
    [[nodiscard]] const char* Word() const;
};

// The bridge of the port; windowPid is the pid of the window that holds the data
// directory, 0 when none does.
[[nodiscard]] PortBridgeState BridgeOfPort(std::string_view portName, pid_t windowPid);
