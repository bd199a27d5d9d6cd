#pragma once

#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"

#include <string>

// A private vspbusd for one test or benchmark: its own VCOM_DIR and VSPD_STATE_DIR
// (also set in this process, where libpelrin-vspdctl.so reads them), the daemon our child,
// stopped with SIGTERM at the end.
class TestPairBus
{
public:
    TestPairBus();
    ~TestPairBus();
    TestPairBus(const TestPairBus&) = delete;
    TestPairBus& operator=(const TestPairBus&) = delete;

    // Starts the daemon and creates the pair port/peer (COM5/CON5).
    [[nodiscard]] bool StartWithPair(const std::string& port, const std::string& peer,
                                     std::string* error = nullptr);

    // For the next start: the daemon's standard error goes to fd instead of ours.
    void RedirectDaemonStderr(int fd) { m_daemon.RedirectStderr(fd); }

    std::string PortPath(const std::string& name) const { return m_vcomDir + "/" + name; }
    pid_t DaemonPid() const { return m_daemon.Pid(); }

private:
    TempDir m_dir;
    std::string m_vcomDir;
    std::string m_stateDir;
    ChildProcess m_daemon;
};
