#include "platform/vspd/ControlServer.h"

#include "core/AcceptPending.h"

#include "platform/vspd/ControlProtocol.h"
#include "platform/vspd/DaemonLog.h"
#include "platform/vspd/vspdctl.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace vspd {
namespace {

constexpr std::size_t MaxClients = 64;
constexpr long long ClientTimeoutMs = 5000;
// A caller sends its request right after connecting; one silent this long while others
// wait is idle and gives up its place.
constexpr long long IdleGraceMs = 100;

} // namespace

ControlServer::ControlServer(Handler handler) : m_handler(std::move(handler)) {}

ControlServer::~ControlServer()
{
    Close();
}

bool ControlServer::Listen(const std::string& socketPath, std::string* error)
{
    sockaddr_un addr{};
    if (socketPath.size() >= sizeof addr.sun_path) {
        if (error) {
            *error = socketPath + ": path too long";
        }
        return false;
    }
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, socketPath.c_str(), socketPath.size() + 1);
    m_listen = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (m_listen < 0) {
        if (error) {
            *error = std::string("socket: ") + std::strerror(errno);
        }
        return false;
    }
    unlink(socketPath.c_str());
    if (bind(m_listen, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 ||
        listen(m_listen, SOMAXCONN) != 0) {
        if (error) {
            *error = socketPath + ": " + std::strerror(errno);
        }
        close(m_listen);
        m_listen = -1;
        return false;
    }
    m_socketPath = socketPath;
    return true;
}

void ControlServer::Close()
{
    for (auto& client : m_clients) {
        close(client.fd);
    }
    m_clients.clear();
    if (m_listen >= 0) {
        close(m_listen);
        m_listen = -1;
        unlink(m_socketPath.c_str());
    }
}

void ControlServer::PreparePoll(pollfd* fds, std::int64_t nowMs) const
{
    // While the table is full and nobody can make room, newcomers wait in the backlog.
    const bool room = !Full() || IdleVictim(nowMs) < m_clients.size();
    fds[0] = {room ? m_listen : -1, POLLIN, 0};
    for (std::size_t i = 0; i < m_clients.size(); ++i) {
        const Client& client = m_clients[i];
        fds[1 + i] = {client.fd, static_cast<short>(client.output.empty() ? POLLIN : POLLOUT), 0};
    }
}

void ControlServer::HandlePoll(const pollfd* fds, std::int64_t nowMs)
{
    const std::size_t polled = m_clients.size();
    for (std::size_t i = 0; i < polled; ++i) {
        if (fds[1 + i].revents != 0) {
            Serve(m_clients[i], fds[1 + i].revents);
        }
        if (nowMs >= m_clients[i].deadlineMs) {
            m_clients[i].done = true;
        }
    }
    if (fds[0].revents & POLLIN) {
        Accept(nowMs);
    }
    std::erase_if(m_clients, [](const Client& client) {
        if (client.done) {
            close(client.fd);
        }
        return client.done;
    });
}

int ControlServer::TimeoutMs(std::int64_t nowMs) const
{
    const bool full = Full();
    long long next = -1;
    for (const auto& client : m_clients) {
        long long left = client.deadlineMs - nowMs;
        // A full table polls the listener again once its oldest silent client may go.
        const long long graceLeft = client.acceptedMs + IdleGraceMs - nowMs;
        if (full && graceLeft > 0) {
            left = std::min(left, graceLeft);
        }
        left = std::max(0LL, left);
        if (next < 0 || left < next) {
            next = left;
        }
    }
    return static_cast<int>(next);
}

bool ControlServer::Full() const
{
    return static_cast<std::size_t>(std::count_if(m_clients.begin(), m_clients.end(),
                                                  [](const Client& c) { return !c.done; })) >=
           MaxClients;
}

std::size_t ControlServer::IdleVictim(long long nowMs) const
{
    // Requests are answered as soon as their line is in, so a connection still here after
    // the grace period is idle, slow or not reading. The table is in accept order, so
    // the first match is the oldest.
    for (std::size_t i = 0; i < m_clients.size(); ++i) {
        const Client& c = m_clients[i];
        if (!c.done && nowMs - c.acceptedMs >= IdleGraceMs) {
            return i;
        }
    }
    return m_clients.size();
}

void ControlServer::Accept(long long nowMs)
{
    for (;;) {
        const int fd = AcceptPending(m_listen);
        if (fd < 0) {
            return;
        }
        ucred cred{};
        socklen_t len = sizeof cred;
        const bool stranger =
            getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != geteuid();
        if (Full()) {
            const std::size_t victim = IdleVictim(nowMs);
            if (victim == m_clients.size()) {
                close(fd); // cannot happen: the listener is only polled while there is room
                continue;
            }
            m_clients[victim].done = true;
        }
        m_clients.push_back(Client{fd, {}, {}, nowMs, nowMs + ClientTimeoutMs, false, false});
        if (stranger) {
            // Told why, read and never served: its request is dropped like a too-long one.
            LogLine("refused a client of uid " + std::to_string(cred.uid) + " (pid " +
                    std::to_string(cred.pid) + ")");
            m_clients.back().output = ErrorReply(VSPD_E_ACCESS, "not your bus");
            m_clients.back().discarding = true;
            Flush(m_clients.back());
        }
        if (Full() && IdleVictim(nowMs) == m_clients.size()) {
            return; // the rest wait in the backlog for a free place
        }
    }
}

void ControlServer::Serve(Client& client, short revents)
{
    if (!client.output.empty()) {
        Flush(client);
        return;
    }
    if (client.discarding) {
        // Read what the caller still sends, so it can finish writing and read our answer
        // instead of a reset; its hangup ends the connection.
        char sink[4096];
        const ssize_t n = recv(client.fd, sink, sizeof sink, 0);
        if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) {
            client.done = true;
        }
        return;
    }
    if (revents & (POLLIN | POLLHUP | POLLERR)) {
        char buffer[512];
        const ssize_t n = recv(client.fd, buffer, sizeof buffer, 0);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
            return;
        }
        if (n <= 0) {
            client.done = true;
            return;
        }
        client.input.append(buffer, static_cast<std::size_t>(n));
    }
    const auto newline = client.input.find('\n');
    if (newline == std::string::npos) {
        if (client.input.size() > MaxRequestLine) {
            client.output = ErrorReply(VSPD_E_INVALID, "request too long");
            client.discarding = true;
            client.input.clear();
            Flush(client);
        }
        return;
    }
    const std::string_view line(client.input.data(), newline);
    if (line.size() > MaxRequestLine) {
        client.output = ErrorReply(VSPD_E_INVALID, "request too long");
        client.discarding = true;
    } else {
        client.output = m_handler(SplitWords(line));
    }
    client.input.clear();
    Flush(client);
}

void ControlServer::Flush(Client& client)
{
    while (!client.output.empty()) {
        const ssize_t n = send(client.fd, client.output.data(), client.output.size(), MSG_NOSIGNAL);
        if (n > 0) {
            client.output.erase(0, static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && errno == EAGAIN) {
            return;
        }
        client.done = true; // unreachable
        return;
    }
    if (client.discarding) {
        shutdown(client.fd, SHUT_WR); // the answer is complete; the caller reads it, then EOF
        return;
    }
    client.done = true; // one request per connection: answered
}

} // namespace vspd
