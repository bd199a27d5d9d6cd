#pragma once

#include <csignal>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

// Full path of one of the project's built programs ($PELRIN_BIN_DIR, set by ctest).
std::string BuiltProgram(const std::string& name);

// The test's own environment with extraEnv's "NAME=value" entries put in place of (or
// beside) the variables of the same names.
std::vector<std::string> EnvironmentWith(const std::vector<std::string>& extraEnv);

// A helper process for integration tests (an emulator, a daemon, a bridge). Its
// standard output is a pipe the test reads to learn when the helper is ready; its
// standard error goes to the test's own, so helper diagnostics land in the test log.
// The destructor kills and reaps a helper that is still running.
class ChildProcess
{
public:
    ChildProcess() = default;
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // argv[0] is a full path. extraEnv entries are "NAME=value" added to the environment.
    [[nodiscard]] bool Start(const std::vector<std::string>& argv,
                             const std::vector<std::string>& extraEnv = {});

    // For the next Start: standard error goes to fd instead of the test's own, and
    // inherited (in order) become the helper's descriptors 3, 4, ...
    void RedirectStderr(int fd) { m_stderrFd = fd; }
    void PassDescriptors(std::vector<int> inherited) { m_inherited = std::move(inherited); }

    // Reads standard output until a line containing needle appears (true) or the
    // timeout or end of output comes first (false). The line is kept in *line.
    [[nodiscard]] bool WaitForLine(std::string_view needle, int timeoutMs,
                                   std::string* line = nullptr);

    // Sends the signal and waits for the exit. Returns the wait status, or -1 on timeout
    // (the helper is then killed).
    int Stop(int signal = SIGTERM, int timeoutMs = 5000);

    // True while the process has not exited (reaps it when it has).
    [[nodiscard]] bool Running();

    pid_t Pid() const { return m_pid; }

private:
    pid_t m_pid = -1;
    int m_stdout = -1;
    int m_status = 0;
    std::string m_pending;
    int m_stderrFd = -1;
    std::vector<int> m_inherited;
};
