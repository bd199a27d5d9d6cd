#pragma once

#include <string>
#include <vector>

namespace vsbsetup {

// What the installer did, for the user: a one-line outcome and the steps behind it.
struct InstallReport
{
    bool ok = false;
    std::string summary;
    std::vector<std::string> steps;
};

// Prepares the port and state directories and gets vspbusd running for this user: as
// a systemd user service when the user's systemd answers, otherwise started directly
// (libpelrin-vspdctl.so restarts it on demand later). Writes only inside the user's own
// directories. vspbusd is looked up beside this program, in ../bin, then on PATH.
[[nodiscard]] InstallReport InstallDaemon();

} // namespace vsbsetup
