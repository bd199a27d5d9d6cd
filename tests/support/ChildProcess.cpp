/*
 * Starts a helper program with posix_spawn and lets a test follow its standard output and end it.
 * Start leaves the read end of a pipe in m_stdout; WaitForLine gathers what arrives there in
 * m_pending and takes whole lines from it. Stop and the destructor ask Running first, which reaps
 * a helper that has exited, stores its wait status and sets m_pid to -1. From then on no signal is
 * sent to that number, which the system may give to another process.
 */
#include "tests/support/ChildProcess.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

std::string BuiltProgram(const std::string& name)
{
    const char* dir = std::getenv("PELRIN_BIN_DIR");
    return std::string(dir ? dir : ".") + "/" + name;
}

std::vector<std::string> EnvironmentWith(const std::vector<std::string>& extraEnv)
{
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        env.emplace_back(*e);
    }
    for (const auto& extra : extraEnv) {
        // The '=' stays part of name, so "FOO=1" replaces "FOO=0" but leaves "FOOBAR=0" alone.
        const auto name = extra.substr(0, extra.find('=') + 1);
        std::erase_if(env, [&](const std::string& s) { return s.rfind(name, 0) == 0; });
        env.push_back(extra);
    }
    return env;
}

ChildProcess::~ChildProcess()
{
    if (m_pid > 0 && Running()) {
        kill(m_pid, SIGKILL);
        waitpid(m_pid, &m_status, 0);
    }
    if (m_stdout >= 0) {
        close(m_stdout);
    }
}

bool ChildProcess::Start(const std::vector<std::string>& argv,
                         const std::vector<std::string>& extraEnv)
{
    int pipeFds[2];
    // Close-on-exec keeps both pipe ends out of the helper; the copy that dup2 makes on its
    // standard output does not carry the flag.
    if (pipe2(pipeFds, O_CLOEXEC) != 0) {
        return false;
    }
    std::vector<std::string> envStrings = EnvironmentWith(extraEnv);
    std::vector<char*> envp;
    for (auto& s : envStrings) {
        envp.push_back(s.data());
    }
    envp.push_back(nullptr);
    std::vector<std::string> argStrings(argv);
    std::vector<char*> args;
    for (auto& s : argStrings) {
        args.push_back(s.data());
    }
    args.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    if (m_stderrFd >= 0) {
        posix_spawn_file_actions_adddup2(&actions, m_stderrFd, STDERR_FILENO);
    }
    for (std::size_t i = 0; i < m_inherited.size(); ++i) {
        posix_spawn_file_actions_adddup2(&actions, m_inherited[i], 3 + static_cast<int>(i));
    }
    // Nothing else of the test's or of ctest's (its log, its pipes) reaches the helper:
    // one that outlives a crashed test must not keep them open.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3 + static_cast<int>(m_inherited.size()));
    const int rc = posix_spawn(&m_pid, args[0], &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // The helper must hold the last write end: with this one open, read would never report the end
    // of output after the helper exits.
    close(pipeFds[1]);
    if (rc != 0) {
        close(pipeFds[0]);
        m_pid = -1;
        return false;
    }
    m_stdout = pipeFds[0];
    return true;
}

bool ChildProcess::WaitForLine(std::string_view needle, int timeoutMs, std::string* line)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        std::size_t newline;
        // Buffered lines are searched before the clock is looked at, so a line already read is
        // found even with a timeout of 0. Lines passed over are dropped; those after the match
        // stay for the next call.
        while ((newline = m_pending.find('\n')) != std::string::npos) {
            std::string current = m_pending.substr(0, newline);
            m_pending.erase(0, newline + 1);
            if (current.find(needle) != std::string::npos) {
                if (line) {
                    *line = current;
                }
                return true;
            }
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        if (left <= 0 || m_stdout < 0) {
            return false;
        }
        pollfd pfd{m_stdout, POLLIN, 0};
        const int ready = poll(&pfd, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready <= 0) {
            return false;
        }
        char buffer[4096];
        const ssize_t n = read(m_stdout, buffer, sizeof buffer);
        // End of output or a read error. A last piece without a newline stays in m_pending and is
        // not compared with needle.
        if (n <= 0) {
            return false;
        }
        m_pending.append(buffer, static_cast<std::size_t>(n));
    }
}

int ChildProcess::Stop(int signal, int timeoutMs)
{
    if (m_pid <= 0) {
        return m_status;
    }
    // A helper that exited by itself gives its own status, and no signal is sent.
    if (!Running()) {
        return m_status;
    }
    kill(m_pid, signal);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        if (!Running()) {
            return m_status;
        }
        usleep(2000);
    }
    // SIGKILL cannot be caught or ignored, so this wait needs no time limit.
    kill(m_pid, SIGKILL);
    waitpid(m_pid, &m_status, 0);
    m_pid = -1;
    return -1;
}

bool ChildProcess::Running()
{
    if (m_pid <= 0) {
        return false;
    }
    // With WNOHANG the call returns 0 at once while the helper runs, and its pid once the helper
    // has been reaped.
    const pid_t r = waitpid(m_pid, &m_status, WNOHANG);
    if (r == m_pid) {
        m_pid = -1;
        return false;
    }
    return true;
}
