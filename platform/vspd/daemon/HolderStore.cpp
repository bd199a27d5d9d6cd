#include "platform/vspd/daemon/HolderStore.h"

#include "core/FdPassing.h"
#include "core/PidFd.h"
#include "platform/vspd/daemon/DaemonLog.h"
#include "platform/vspd/daemon/PtyHolder.h"

#include <cerrno>
#include <chrono>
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

// The next message on a holder connection, within the reply timeout; false at its end.
bool Receive(int socket, std::string& message, UniqueFd& fd)
{
    pollfd pfd{socket, POLLIN, 0};
    return poll(&pfd, 1, ReplyTimeoutMs) > 0 && ReceiveWithDescriptor(socket, message, fd) > 0;
}

} // namespace

HolderStore::HolderStore(const BusPaths& paths) : m_paths(paths)
{
    TakeFromEarlierHolder();
    if (!Start()) {
        LogLine("no pty holder: the pairs' terminals end with this daemon");
    }
}

HolderStore::~HolderStore()
{
    EndHolder();
}

void HolderStore::TakeFromEarlierHolder()
{
    m_earlier.Reset(socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
    const sockaddr_un addr = Address(m_paths.holderSocket);
    if (!m_earlier.Valid() ||
        connect(m_earlier.Get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
        m_earlier.Reset();
        return;
    }
    ucred cred{};
    socklen_t len = sizeof cred;
    if (getsockopt(m_earlier.Get(), SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 ||
        cred.uid != geteuid()) {
        LogLine(m_paths.holderSocket + " is served by another user; not using it");
        m_earlier.Reset();
        return;
    }
    if (!SendWithDescriptor(m_earlier.Get(), "list", -1)) {
        m_earlier.Reset();
        return;
    }
    for (;;) {
        std::string message;
        UniqueFd fd;
        if (!Receive(m_earlier.Get(), message, fd)) {
            LogLine("the earlier pty holder did not answer");
            m_earlier.Reset();
            return;
        }
        if (message.starts_with("end ")) {
            m_earlierPid = static_cast<pid_t>(std::atol(message.c_str() + 4));
            return;
        }
        if (message.starts_with("fd ") && fd.Valid()) {
            m_kept[message.substr(3)] = std::move(fd);
        }
    }
}

UniqueFd HolderStore::Listen() const
{
    // Bound beside the socket and renamed over it, so the name never goes missing: an
    // earlier holder still on it takes a missing socket as its sign to let go.
    const std::string fresh = m_paths.holderSocket + ".new";
    unlink(fresh.c_str());
    UniqueFd listener(socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
    const sockaddr_un addr = Address(fresh);
    if (!listener.Valid() ||
        bind(listener.Get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 ||
        listen(listener.Get(), 4) != 0 ||
        rename(fresh.c_str(), m_paths.holderSocket.c_str()) != 0) {
        LogLine(m_paths.holderSocket + ": " + std::strerror(errno));
        unlink(fresh.c_str());
        return {};
    }
    return listener;
}

bool HolderStore::Start()
{
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) {
        LogLine(std::string("socketpair: ") + std::strerror(errno));
        return false;
    }
    UniqueFd ours(ends[0]);
    UniqueFd theirs(ends[1]);
    UniqueFd listener = Listen();
    UniqueFd folder(open(m_paths.ptyFolder.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!listener.Valid() || !folder.Valid()) {
        LogLine(m_paths.ptyFolder + ": " + std::strerror(errno));
        return false;
    }
    const pid_t child = fork();
    if (child < 0) {
        LogLine(std::string("fork: ") + std::strerror(errno));
        return false;
    }
    if (child == 0) {
        // A session of its own: no signal to our process group or terminal reaches it.
        setsid();
        // The daemon blocks the signals it reads from a signalfd; the holder takes them
        // the ordinary way.
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        const int null = open("/dev/null", O_RDWR | O_CLOEXEC);
        dup2(null, STDIN_FILENO);
        dup2(null, STDOUT_FILENO);
        // Out of the way first, so that dup2 always makes a copy without close-on-exec.
        const int link = fcntl(theirs.Get(), F_DUPFD_CLOEXEC, 10);
        const int listening = fcntl(listener.Get(), F_DUPFD_CLOEXEC, 10);
        const int folderCopy = fcntl(folder.Get(), F_DUPFD_CLOEXEC, 10);
        dup2(link, 3);
        dup2(listening, 4);
        dup2(folderCopy, HolderFolderFd);
        close_range(HolderFolderFd + 1, ~0U, 0);
        if (chdir("/") != 0) {
            // Only about not pinning a mount; go on.
        }
        execl("/proc/self/exe", "vspbusd", "--hold", static_cast<char*>(nullptr));
        _exit(127);
    }
    m_link = std::move(ours);
    m_holderPid = child;
    // Its descriptors are its own once it runs: the links may lead through it then.
    std::string hello;
    UniqueFd none;
    if (!Receive(m_link.Get(), hello, none) || hello != "ready") {
        LogLine("the pty holder did not start");
        m_link.Reset();
        EndHolder();
        return false;
    }
    // A stalled holder must not stall the control loop for long.
    const timeval timeout{1, 0};
    setsockopt(m_link.Get(), SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    return true;
}

void HolderStore::Put(const std::string& name, int fd)
{
    Send("put " + name, fd);
}

std::string HolderStore::FolderWay() const
{
    return m_link.Valid()
               ? "/proc/" + std::to_string(m_holderPid) + "/fd/" + std::to_string(HolderFolderFd)
               : std::string();
}

void HolderStore::Remove(const std::string& name)
{
    Send("drop " + name);
}

void HolderStore::Clear()
{
    Ready();
    EndHolder();
}

void HolderStore::Ready()
{
    if (!m_earlier.Valid()) {
        return;
    }
    // Its end closes its copies of the slaves; wait for it, so that those are gone when
    // the relays look at who holds the ports.
    const int ended = m_earlierPid > 0 ? pidfd::Open(m_earlierPid) : -1;
    (void)SendWithDescriptor(m_earlier.Get(), "quit", -1);
    m_earlier.Reset();
    if (ended >= 0) {
        if (!pidfd::WaitForEnd(ended, std::chrono::milliseconds(ReplyTimeoutMs))) {
            LogLine("the earlier pty holder (pid " + std::to_string(m_earlierPid) +
                    ") did not end in time");
        }
        close(ended);
    }
}

bool HolderStore::Renew(const std::function<void()>& handOver)
{
    std::string message;
    UniqueFd fd;
    const ssize_t n = ReceiveWithDescriptor(m_link.Get(), message, fd);
    if (n > 0 || (n < 0 && (errno == EAGAIN || errno == EINTR))) {
        return false; // nothing the holder says unasked means anything
    }
    LogLine("the pty holder (pid " + std::to_string(m_holderPid) + ") is gone; starting a new one");
    const pid_t gone = m_holderPid;
    m_link.Reset();
    m_holderPid = 0;
    if (!Start()) {
        LogLine("no pty holder: the pairs' terminals end with this daemon");
    }
    handOver();
    // Only now, with no link naming it, may its pid go back to the kernel.
    (void)kill(gone, SIGKILL);
    while (waitpid(gone, nullptr, 0) < 0 && errno == EINTR) {
    }
    return true;
}

void HolderStore::Send(const std::string& message, int fd)
{
    if (m_link.Valid() && !SendWithDescriptor(m_link.Get(), message, fd)) {
        LogLine("the pty holder does not take " + message + ": " + std::strerror(errno));
    }
}

void HolderStore::EndHolder()
{
    if (m_holderPid <= 0) {
        return;
    }
    // A clean stop: everything it keeps goes with it.
    m_link.Reset();
    (void)kill(m_holderPid, SIGKILL);
    while (waitpid(m_holderPid, nullptr, 0) < 0 && errno == EINTR) {
    }
    m_holderPid = 0;
}

} // namespace vspd
