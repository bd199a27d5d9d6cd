#include "cli/PortBridgeState.h"

#include "core/RegularFile.h"
#include "vports/BridgeOwner.h"

#include <charconv>

namespace {

// The parent of a process, from /proc/<pid>/stat ("pid (comm) state ppid ..."); 0 when it
// cannot be read. The name may hold anything, so the fields are read after its last ')'.
pid_t ParentOf(pid_t pid)
{
    std::string stat;
    if (ReadRegularFile("/proc/" + std::to_string(pid) + "/stat", 4096, stat) != FileRead::Read) {
        return 0;
    }
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos || close + 4 >= stat.size()) {
        return 0;
    }
    pid_t parent = 0;
    const char* first = stat.data() + close + 4; // ") S " comes before the parent
    std::from_chars(first, stat.data() + stat.size(), parent);
    return parent;
}

} // namespace

const char* PortBridgeState::Word() const
{
    switch (runner) {
    case Runner::Stopped:
        return "stopped";
    case Runner::Window:
        return "window";
    case Runner::Service:
        return "service";
    case Runner::Other:
        break;
    }
    return "other";
}

PortBridgeState BridgeOfPort(std::string_view portName, pid_t windowPid)
{
    PortBridgeState state;
    const auto holder = PortBridgeHolder(portName);
    if (!holder) {
        return state;
    }
    state.pid = holder->pid;
    state.service = holder->unit;
    if (!holder->unit.empty()) {
        state.runner = PortBridgeState::Runner::Service;
    } else if (windowPid > 0 && holder->pid > 0 && ParentOf(holder->pid) == windowPid) {
        state.runner = PortBridgeState::Runner::Window;
    } else {
        state.runner = PortBridgeState::Runner::Other;
    }
    return state;
}
