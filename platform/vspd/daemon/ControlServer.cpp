#include "platform/vspd/daemon/ControlServer.h"

#include "core/AcceptPending.h"
#include "core/MonotonicClock.h"

#include "platform/vspd/daemon/DaemonLog.h"
#include "platform/vspd/vspdctl.h"
#include "protocols/pair/ControlProtocol.h"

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

ControlServer::ControlServer(PollLoop& loop, Handler handler, TakeOver takeOver)
    : m_loop(loop), m_handler(std::move(handler)), m_takeOver(std::move(takeOver))
{}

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
    m_loop.Watch(m_listen, POLLIN, [this](short) {
        // Accepted once the round's ready clients are served: one whose request came in
        // meanwhile is not taken for idle when the table is full.
        if (m_acceptTimer == 0) {
            m_acceptTimer = m_loop.After(0, [this] {
                m_acceptTimer = 0;
                Accept();
            });
        }
    });
    return true;
}

void ControlServer::Close()
{
    for (auto& [id, client] : m_clients) {
        m_loop.Unwatch(client.fd);
        close(client.fd);
    }
    m_clients.clear();
    m_loop.Cancel(m_timer);
    m_timer = 0;
    m_loop.Cancel(m_acceptTimer);
    m_acceptTimer = 0;
    if (m_listen >= 0) {
        m_loop.Unwatch(m_listen);
        close(m_listen);
        m_listen = -1;
        unlink(m_socketPath.c_str());
    }
}

void ControlServer::Tidy()
{
    const long long nowMs = MonotonicMs();
    for (auto it = m_clients.begin(); it != m_clients.end();) {
        Client& client = it->second;
        if (nowMs >= client.deadlineMs) {
            client.done = true;
        }
        if (client.done) {
            m_loop.Unwatch(client.fd);
            close(client.fd);
            it = m_clients.erase(it);
            continue;
        }
        const short events = client.asked && client.output.empty() ? 0
                             : client.output.empty()               ? POLLIN
                                                                   : POLLOUT;
        m_loop.Change(client.fd, events);
        ++it;
    }
    // While the table is full and nobody can make room, newcomers wait in the backlog.
    const bool room = !Full() || IdleVictim(nowMs) != m_clients.end();
    m_loop.Change(m_listen, room ? POLLIN : 0);
    m_loop.Cancel(m_timer);
    m_timer = 0;
    const int timeout = TimeoutMs(nowMs);
    if (timeout >= 0) {
        m_timer = m_loop.After(timeout, [this] {
            m_timer = 0;
            Tidy();
        });
    }
}

int ControlServer::TimeoutMs(long long nowMs) const
{
    const bool full = Full();
    long long next = -1;
    for (const auto& [id, client] : m_clients) {
        long long left = client.deadlineMs - nowMs;
        // A full table listens again once its oldest silent client may go.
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
                                                  [](const auto& c) { return !c.second.done; })) >=
           MaxClients;
}

std::map<std::uint64_t, ControlServer::Client>::iterator ControlServer::IdleVictim(long long nowMs)
{
    // Requests are answered as soon as their line is in, so a connection still silent
    // after the grace period is idle, slow or not reading. The table is in accept order,
    // so the first match is the oldest.
    return std::find_if(m_clients.begin(), m_clients.end(), [&](const auto& item) {
        const Client& c = item.second;
        return !c.done && !c.asked && nowMs - c.acceptedMs >= IdleGraceMs;
    });
}

void ControlServer::Accept()
{
    const long long nowMs = MonotonicMs();
    for (;;) {
        const int fd = AcceptPending(m_listen);
        if (fd < 0) {
            break;
        }
        ucred cred{};
        socklen_t len = sizeof cred;
        const bool stranger =
            getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != geteuid();
        if (Full()) {
            const auto victim = IdleVictim(nowMs);
            if (victim == m_clients.end()) {
                close(fd); // cannot happen: the listener is only watched while there is room
                continue;
            }
            victim->second.done = true;
        }
        const std::uint64_t id = m_nextClient++;
        Client& client =
            m_clients
                .emplace(id,
                         Client{fd, {}, {}, nowMs, nowMs + ClientTimeoutMs, false, false, false})
                .first->second;
        m_loop.Watch(fd, POLLIN, [this, id](short revents) { Serve(id, revents); });
        if (stranger) {
            // Told why, read and never served: its request is dropped like a too-long one.
            LogLine("refused a client of uid " + std::to_string(cred.uid) + " (pid " +
                    std::to_string(cred.pid) + ")");
            client.output = ErrorReply(VSPD_E_ACCESS, "not your bus");
            client.discarding = true;
            Flush(client);
        }
        if (Full() && IdleVictim(nowMs) == m_clients.end()) {
            break; // the rest wait in the backlog for a free place
        }
    }
    Tidy();
}

void ControlServer::Serve(std::uint64_t id, short revents)
{
    const auto it = m_clients.find(id);
    if (it == m_clients.end()) {
        return;
    }
    Client& client = it->second;
    if (!client.output.empty()) {
        Flush(client);
    } else if (client.discarding) {
        // Read what the caller still sends, so it can finish writing and read our answer
        // instead of a reset; its hangup ends the connection.
        char sink[4096];
        const ssize_t n = recv(client.fd, sink, sizeof sink, 0);
        if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) {
            client.done = true;
        }
    } else if (revents & (POLLIN | POLLHUP | POLLERR)) {
        char buffer[512];
        const ssize_t n = recv(client.fd, buffer, sizeof buffer, 0);
        if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) {
            client.done = true;
        } else if (n > 0) {
            client.input.append(buffer, static_cast<std::size_t>(n));
            const auto newline = client.input.find('\n');
            if (newline != std::string::npos) {
                Ask(id, client, newline);
            } else if (client.input.size() > MaxRequestLine) {
                client.output = ErrorReply(VSPD_E_INVALID, "request too long");
                client.discarding = true;
                client.input.clear();
                Flush(client);
            }
        }
    }
    Tidy();
}

void ControlServer::Ask(std::uint64_t id, Client& client, std::size_t length)
{
    if (length > MaxRequestLine) {
        client.output = ErrorReply(VSPD_E_INVALID, "request too long");
        client.discarding = true;
        client.input.clear();
        Flush(client);
        return;
    }
    client.asked = true;
    std::string request = std::move(client.input);
    client.input.clear();
    request.resize(length);
    const std::vector<std::string_view> words = SplitWords(request);
    UniqueFd connection(client.fd);
    if (m_takeOver && m_takeOver(words, connection)) {
        // Its descriptor is watched by its new owner now (which replaced our watch).
        m_clients.erase(id);
        return;
    }
    client.fd = connection.Release();
    // The handler may answer at once, which flushes and may end the connection: client
    // is not used past this call.
    m_handler(words, [this, id](std::string reply) { Reply(id, std::move(reply)); });
}

void ControlServer::Reply(std::uint64_t id, std::string reply)
{
    const auto it = m_clients.find(id);
    if (it == m_clients.end() || it->second.done) {
        return;
    }
    it->second.output = std::move(reply);
    Flush(it->second);
    Tidy();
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
