#include "platform/vspd/common/ControlClient.h"

#include "core/ErrorText.h"
#include "core/MonotonicClock.h"
#include "platform/vspd/vspdctl.h"

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace vspd {
namespace {

bool Fail(CallFailure& failure, std::uint32_t code, const std::string& message)
{
    failure.code = code;
    failure.message = message;
    return false;
}

bool FailErrno(CallFailure& failure, std::uint32_t code, const std::string& what)
{
    return Fail(failure, code, ErrnoText(what));
}

class Socket
{
public:
    explicit Socket(int fd) : m_fd(fd) {}
    ~Socket()
    {
        if (m_fd >= 0) {
            close(m_fd);
        }
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    int Fd() const { return m_fd; }

private:
    int m_fd;
};

bool Connect(int fd, const BusPaths& paths, const Deadline& deadline, CallFailure& failure)
{
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, paths.socketPath.c_str(), paths.socketPath.size() + 1);
    for (;;) {
        if (connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0) {
            return true;
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno == ENOENT || errno == ECONNREFUSED) {
            return FailErrno(failure, VSPD_E_NO_DAEMON, "vspbusd is not running");
        }
        // A UNIX socket answers EAGAIN while the daemon's backlog is full; it cannot
        // be polled for, so try again shortly until the deadline.
        if (errno != EAGAIN || deadline.Passed()) {
            return FailErrno(failure, errno == EAGAIN ? VSPD_E_TIMEOUT : VSPD_E_FAILED,
                             paths.socketPath);
        }
        usleep(1000);
    }
}

bool CheckPeerIsUs(int fd, CallFailure& failure)
{
    ucred cred{};
    socklen_t len = sizeof cred;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) {
        return FailErrno(failure, VSPD_E_FAILED, "SO_PEERCRED");
    }
    if (cred.uid != geteuid()) {
        return Fail(failure, VSPD_E_ACCESS,
                    "the control socket is served by another user (uid " +
                        std::to_string(cred.uid) + ")");
    }
    return true;
}

bool WaitFor(int fd, short events, const Deadline& deadline, CallFailure& failure)
{
    for (;;) {
        pollfd pfd{fd, events, 0};
        const int ready = poll(&pfd, 1, deadline.RemainingMs());
        if (ready > 0) {
            return true;
        }
        if (ready == 0) {
            return Fail(failure, VSPD_E_TIMEOUT, "vspbusd did not answer in time");
        }
        if (errno != EINTR) {
            return FailErrno(failure, VSPD_E_FAILED, "poll");
        }
    }
}

bool WriteAll(int fd, std::string_view data, const Deadline& deadline, CallFailure& failure)
{
    while (!data.empty()) {
        const ssize_t n = send(fd, data.data(), data.size(), MSG_NOSIGNAL);
        if (n > 0) {
            data.remove_prefix(static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && errno == EAGAIN) {
            if (!WaitFor(fd, POLLOUT, deadline, failure)) {
                return false;
            }
            continue;
        }
        if (n < 0 && (errno == EPIPE || errno == ECONNRESET)) {
            return true; // the daemon stopped reading: its answer says why
        }
        return FailErrno(failure, VSPD_E_FAILED, "sending to vspbusd");
    }
    return true;
}

bool ReadLine(int fd, std::string& line, const Deadline& deadline, CallFailure& failure)
{
    line.clear();
    while (line.empty() || line.back() != '\n') {
        if (!WaitFor(fd, POLLIN, deadline, failure)) {
            return false;
        }
        char buffer[4096];
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
            continue;
        }
        if (n < 0) {
            return FailErrno(failure, VSPD_E_FAILED, "reading from vspbusd");
        }
        if (n == 0) {
            return Fail(failure, VSPD_E_PROTOCOL, "vspbusd closed the connection unanswered");
        }
        line.append(buffer, static_cast<std::size_t>(n));
        if (line.size() > MaxReplyLine) {
            return Fail(failure, VSPD_E_PROTOCOL, "vspbusd's answer is too long");
        }
    }
    return true;
}

} // namespace

bool SendRequest(const BusPaths& paths, std::string_view line, ControlReply& reply,
                 CallFailure& failure, int timeoutMs)
{
    const Deadline deadline(timeoutMs);
    Socket socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (socket.Fd() < 0) {
        return FailErrno(failure, VSPD_E_FAILED, "socket");
    }
    std::string answer;
    if (!Connect(socket.Fd(), paths, deadline, failure) || !CheckPeerIsUs(socket.Fd(), failure) ||
        !WriteAll(socket.Fd(), line, deadline, failure) ||
        !ReadLine(socket.Fd(), answer, deadline, failure)) {
        return false;
    }
    if (!ParseReply(answer, reply)) {
        return Fail(failure, VSPD_E_PROTOCOL, "vspbusd's answer could not be understood");
    }
    return true;
}

} // namespace vspd
