#include "tests/support/BusSession.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

BusSession::BusSession() : m_vcomDir(m_dir.File("vcom")), m_stateDir(m_dir.File("state"))
{
    setenv("VCOM_DIR", m_vcomDir.c_str(), 1);
    setenv("VSPD_STATE_DIR", m_stateDir.c_str(), 1);
}

BusSession::~BusSession()
{
    StopDaemon(SIGTERM);
    m_child.reset();
}

std::vector<std::string> BusSession::Environment() const
{
    return {"VCOM_DIR=" + m_vcomDir, "VSPD_STATE_DIR=" + m_stateDir};
}

bool BusSession::StartDaemon(int stderrFd)
{
    m_child = std::make_unique<ChildProcess>();
    m_child->RedirectStderr(stderrFd);
    return m_child->Start({BuiltProgram("vspbusd")}, Environment()) &&
           m_child->WaitForLine("vspbusd: ready", 20000);
}

bool BusSession::StartDaemonWith(const std::vector<std::string>& prefix,
                                 const std::vector<std::string>& extraEnv,
                                 const std::vector<int>& passed)
{
    m_child = std::make_unique<ChildProcess>();
    m_child->PassDescriptors(passed);
    std::vector<std::string> argv = prefix;
    argv.push_back(BuiltProgram("vspbusd"));
    std::vector<std::string> env = Environment();
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    return m_child->Start(argv, env) && m_child->WaitForLine("vspbusd: ready", 20000);
}

pid_t BusSession::DaemonPid() const
{
    std::ifstream in(m_vcomDir + "/.vspbusd/vspbusd.pid");
    long pid = 0;
    in >> pid;
    return pid > 0 && !ProcessGone(static_cast<pid_t>(pid)) ? static_cast<pid_t>(pid) : 0;
}

LogPipe::LogPipe()
{
    int fds[2] = {-1, -1};
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
        m_read = fds[0];
        m_write = fds[1];
    }
}

LogPipe::~LogPipe()
{
    close(m_read);
    close(m_write);
}

bool LogPipe::WaitForLine(const std::string& needle, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const auto found = m_text.find(needle, m_searched);
        if (found != std::string::npos) {
            m_searched = found + needle.size();
            return true;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        if (left <= 0) {
            return false;
        }
        pollfd pfd{m_read, POLLIN, 0};
        if (poll(&pfd, 1, static_cast<int>(left)) > 0) {
            ReadWaiting();
        }
    }
}

const std::string& LogPipe::Text()
{
    ReadWaiting();
    return m_text;
}

void LogPipe::ReadWaiting()
{
    char buffer[4096];
    ssize_t n;
    while ((n = read(m_read, buffer, sizeof buffer)) > 0) {
        m_text.append(buffer, static_cast<std::size_t>(n));
    }
}

std::string InChild(const std::function<std::string()>& body)
{
    int result[2];
    if (pipe2(result, O_CLOEXEC) != 0) {
        return "pipe failed";
    }
    const pid_t child = fork();
    if (child == 0) {
        close(result[0]);
        const std::string answer = body();
        (void)!write(result[1], answer.data(), answer.size());
        _exit(0);
    }
    close(result[1]);
    std::string answer;
    char buffer[512];
    ssize_t n;
    while ((n = read(result[0], buffer, sizeof buffer)) > 0) {
        answer.append(buffer, static_cast<std::size_t>(n));
    }
    close(result[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0
               ? answer
               : "child exited with status " + std::to_string(status);
}

bool ProcessGone(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) {
        return true;
    }
    // The state follows the command name, which is in parentheses and may hold spaces.
    const auto close = line.rfind(')');
    return close == std::string::npos || close + 2 >= line.size() || line[close + 2] == 'Z';
}

bool BusSession::StopDaemon(int sig)
{
    const pid_t pid = DaemonPid();
    if (pid == 0) {
        return true;
    }
    if (m_child && m_child->Pid() == pid) {
        return m_child->Stop(sig, 20000) != -1;
    }
    // Started on demand: not our child, so wait on a pidfd.
    const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    if (pidfd < 0) {
        return errno == ESRCH;
    }
    kill(pid, sig);
    pollfd pfd{pidfd, POLLIN, 0};
    const int ready = poll(&pfd, 1, 20000);
    close(pidfd);
    return ready > 0;
}

int OpenPort(const std::string& path)
{
    return open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
}

std::string WriteAndRead(int writeFd, const std::string& data, int readFd, std::size_t want,
                         int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::size_t written = 0;
    std::string got;
    while (got.size() < want && std::chrono::steady_clock::now() < deadline) {
        pollfd fds[2] = {{readFd, POLLIN, 0},
                         {writeFd, static_cast<short>(written < data.size() ? POLLOUT : 0), 0}};
        if (poll(fds, 2, 100) < 0 && errno != EINTR) {
            break;
        }
        if (written < data.size() && (fds[1].revents & POLLOUT)) {
            const ssize_t n = write(writeFd, data.data() + written, data.size() - written);
            if (n > 0) {
                written += static_cast<std::size_t>(n);
            }
        }
        if (fds[0].revents & POLLIN) {
            char buffer[65536];
            const ssize_t n = read(readFd, buffer, sizeof buffer);
            if (n > 0) {
                got.append(buffer, static_cast<std::size_t>(n));
            }
        }
    }
    return got;
}
