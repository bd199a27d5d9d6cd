#include "platform/vspd/HolderStore.h"

#include "core/FdPassing.h"
#include "platform/vspd/DaemonLog.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vspd {
namespace {

constexpr int ReplyTimeoutMs = 2000;

sockaddr_un Address(const std::string& path)
{
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.c_str(), std::min(path.size() + 1, sizeof addr.sun_path - 1));
    return addr;
}

} // namespace

HolderStore::HolderStore(const BusPaths& paths)
{
    if (!Connect(paths) && !(StartHolder(paths) && Connect(paths))) {
        LogLine("no pty holder: the pairs' terminals end with this daemon");
        m_socket.Reset();
        return;
    }
    // A stalled holder must not stall the relay loop for long.
    const timeval timeout{1, 0};
    setsockopt(m_socket.Get(), SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    FetchKept();
}

bool HolderStore::Connect(const BusPaths& paths)
{
    m_socket.Reset(socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
    const sockaddr_un addr = Address(paths.holderSocket);
    if (!m_socket.Valid() ||
        connect(m_socket.Get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
        m_socket.Reset();
        return false;
    }
    ucred cred{};
    socklen_t len = sizeof cred;
    if (getsockopt(m_socket.Get(), SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 ||
        cred.uid != geteuid()) {
        LogLine(paths.holderSocket + " is served by another user; not using it");
        m_socket.Reset();
        return false;
    }
    return true;
}

bool HolderStore::StartHolder(const BusPaths& paths)
{
    // We hold the port directory's lock, so a socket file here is a dead holder's.
    unlink(paths.holderSocket.c_str());
    UniqueFd listener(socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
    const sockaddr_un addr = Address(paths.holderSocket);
    if (!listener.Valid() ||
        bind(listener.Get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 ||
        listen(listener.Get(), 4) != 0) {
        LogLine(paths.holderSocket + ": " + std::strerror(errno));
        return false;
    }
    // Twice forked: the holder is nobody's child and lives in a session of its own, so
    // neither our end nor a signal to our group ends it.
    const pid_t child = fork();
    if (child < 0) {
        LogLine(std::string("fork: ") + std::strerror(errno));
        return false;
    }
    if (child == 0) {
        setsid();
        if (fork() != 0) {
            _exit(0);
        }
        // The daemon blocks the signals it reads from a signalfd; the holder takes them
        // the ordinary way.
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        const int null = open("/dev/null", O_RDWR | O_CLOEXEC);
        dup2(null, STDIN_FILENO);
        dup2(null, STDOUT_FILENO);
        dup2(listener.Get(), 3); // clears close-on-exec on the copy
        close_range(4, ~0U, 0);
        if (chdir("/") != 0) {
            // Only about not pinning a mount; go on.
        }
        execl("/proc/self/exe", "vspbusd", "--hold", static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return true;
}

void HolderStore::FetchKept()
{
    Send("list");
    for (;;) {
        pollfd pfd{m_socket.Get(), POLLIN, 0};
        if (poll(&pfd, 1, ReplyTimeoutMs) <= 0) {
            LogLine("the pty holder did not answer");
            m_socket.Reset();
            return;
        }
        std::string message;
        UniqueFd fd;
        if (ReceiveWithDescriptor(m_socket.Get(), message, fd) <= 0) {
            return;
        }
        if (message.starts_with("end ")) {
            m_holderPid = static_cast<pid_t>(std::atol(message.c_str() + 4));
            return;
        }
        if (message.starts_with("fd ") && fd.Valid()) {
            m_kept[message.substr(3)] = std::move(fd);
        }
    }
}

void HolderStore::Put(const std::string& name, int fd)
{
    Send("put " + name, fd);
}

void HolderStore::Remove(const std::string& name)
{
    Send("drop " + name);
}

void HolderStore::Clear()
{
    Send("quit");
    m_socket.Reset();
}

void HolderStore::Send(const std::string& message, int fd)
{
    if (m_socket.Valid() && !SendWithDescriptor(m_socket.Get(), message, fd)) {
        LogLine("the pty holder is gone (" + std::string(std::strerror(errno)) +
                "): the pairs' terminals end with this daemon");
        m_socket.Reset();
    }
}

} // namespace vspd
