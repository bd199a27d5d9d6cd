#pragma once

#include <string>

namespace vspd {

// Where one bus lives. A daemon serves one port directory; its control socket and pid
// file sit in a private folder inside it, so every VCOM_DIR has its own daemon.
struct BusPaths
{
    std::string vcomDir;      // links COM5, CON5, ... to the pty slaves
    std::string stateDir;     // the recorded pairs
    std::string controlDir;   // vcomDir/.vspbusd, mode 0700
    std::string socketPath;   // controlDir/control.sock
    std::string holderSocket; // controlDir/holder.sock, the pty holder's where systemd keeps none
    std::string ptyFolder;    // controlDir/ptys, a link to each slave by its port's name
    std::string pidPath;      // controlDir/vspbusd.pid, locked while the daemon runs
    std::string stateFile;    // stateDir/pairs
    std::string logPath;      // stateDir/vspbusd.log, for a daemon started on demand
};

// Fills the paths from VCOM_DIR and VSPD_STATE_DIR (or their defaults). Fails when a
// setting is not an absolute path or the socket path would be too long.
[[nodiscard]] bool ResolveBusPaths(BusPaths& paths, std::string* error = nullptr);

// Makes sure path is a directory of ours that nobody else may write to, creating the
// missing folders with mode 0700. A symlink, a foreign owner or a group- or
// world-writable directory is refused rather than trusted.
[[nodiscard]] bool EnsureOwnDirectory(const std::string& path, std::string* error = nullptr);

// As EnsureOwnDirectory, and the directory is made accessible to its owner only.
[[nodiscard]] bool EnsurePrivateDirectory(const std::string& path, std::string* error = nullptr);

} // namespace vspd
