#pragma once

#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

struct VirtualPortEntry;

// The bridge program and the name its processes carry (/proc/<pid>/comm).
inline constexpr char BridgeProgramName[] = "com2tcp";

// The bridge's argv for one port, the device being the pair's other end in the port
// directory ($VCOM_DIR, resolved as the pair daemon does):
//   client: com2tcp --telnet <dir>/<peerName> <host> <port>
//   server: com2tcp --telnet <dir>/<peerName> <port>          (host empty)
// The texts go to the bridge as they are, one argument each; the peer name must be a
// valid pair name, so it can never step out of the port directory.
[[nodiscard]] bool BridgeArguments(std::string_view peerName, std::string_view host,
                                   std::string_view portText, std::vector<std::string>& argv,
                                   std::string* error = nullptr);

// Starts the bridge (found beside our program or on PATH, never in the working
// directory) and does not wait for it. On success process is its pidfd, processId its
// PID and reports the read end of a pipe that carries its link reports (its standard
// output; see ReportReader); the bridge ends with us even if we crash.
[[nodiscard]] bool LaunchBridge(const std::vector<std::string>& argv, int& process,
                                pid_t& processId, int& reports, std::string* error = nullptr);

enum class BridgeLiveness
{
    Alive,
    Ended,   // gone, a zombie, or no longer the program we started
    Unknown, // the process directory cannot be read
};

// Whether the process is still the running bridge: its pidfd is not readable and its
// name in procRoot/<pid>/comm is imageName.
[[nodiscard]] BridgeLiveness BridgeAlive(int process, pid_t processId, std::string_view imageName,
                                         const std::string& procRoot = "/proc");

// Ends the port's bridge (SIGTERM, then SIGKILL if it lingers), reaps it and releases the
// handle. The running flag is the caller's.
void TerminateBridge(VirtualPortEntry& entry);

// Ends the bridge of every started port of the port table, at shutdown: all are asked
// at once, then reaped. The running flags stay; nothing is saved.
void StopAllBridges();
