#pragma once

#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"

#include <functional>
#include <memory>
#include <string>
#include <sys/types.h>

// A private bus for one test: its own VCOM_DIR and VSPD_STATE_DIR (set in this
// process, where libvspdctl reads them), and whatever daemon serves them stopped by
// its pid at the end, whether the test started it or the library did on demand.
class BusSession
{
public:
    BusSession();
    ~BusSession();
    BusSession(const BusSession&) = delete;
    BusSession& operator=(const BusSession&) = delete;

    // Starts vspbusd in the foreground as our child and waits for its ready line; its
    // standard error goes to stderrFd when one is given.
    [[nodiscard]] bool StartDaemon(int stderrFd = -1);

    // The same with more environment, the given descriptors passed as 3, 4, ... and
    // argv in front of the daemon's path (a shell that sets LISTEN_PID, say).
    [[nodiscard]] bool StartDaemonWith(const std::vector<std::string>& prefix,
                                       const std::vector<std::string>& extraEnv,
                                       const std::vector<int>& passed);

    // The pid in the daemon's pid file, 0 when none runs.
    [[nodiscard]] pid_t DaemonPid() const;

    // Sends sig to the running daemon (by the pid file) and waits until it has gone.
    bool StopDaemon(int sig = SIGTERM);

    // The folder holding both directories.
    const std::string& Root() const { return m_dir.Path(); }
    const std::string& VcomDir() const { return m_vcomDir; }
    const std::string& StateDir() const { return m_stateDir; }
    std::string PortPath(const std::string& name) const { return m_vcomDir + "/" + name; }
    std::string SocketPath() const { return m_vcomDir + "/.vspbusd/control.sock"; }
    std::vector<std::string> Environment() const;

private:
    TempDir m_dir;
    std::string m_vcomDir;
    std::string m_stateDir;
    std::unique_ptr<ChildProcess> m_child;
};

// A pipe that catches a helper's standard error, for tests that look at its log.
class LogPipe
{
public:
    LogPipe();
    ~LogPipe();
    LogPipe(const LogPipe&) = delete;
    LogPipe& operator=(const LogPipe&) = delete;

    int WriteEnd() const { return m_write; }
    // Reads until a line holding needle arrives (true) or timeoutMs pass.
    [[nodiscard]] bool WaitForLine(const std::string& needle, int timeoutMs = 20000);
    // Everything the helper has written so far, what is waiting read first.
    const std::string& Text();

private:
    void ReadWaiting();

    int m_read = -1;
    int m_write = -1;
    std::string m_text;
    std::size_t m_searched = 0;
};

// Runs body in a forked child (which may drop privileges first) and returns what body
// returned, or "child exited with status N" when it did not get that far.
std::string InChild(const std::function<std::string()>& body);

// True when pid has exited (a zombie not yet reaped by its new parent counts as gone).
[[nodiscard]] bool ProcessGone(pid_t pid);

// Opens a port the way a serial program does: read/write, no controlling tty,
// non-blocking. -1 on failure.
int OpenPort(const std::string& path);

// Writes all of data to a non-blocking fd and reads back exactly want bytes from
// another, within timeoutMs. Returns what was read.
std::string WriteAndRead(int writeFd, const std::string& data, int readFd, std::size_t want,
                         int timeoutMs = 10000);
