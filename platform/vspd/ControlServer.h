#pragma once

#include "core/PollLoop.h"

#include <functional>
#include <poll.h>
#include <string>
#include <string_view>
#include <vector>

namespace vspd {

// The daemon's control socket: accepts connections from its own user only
// (SO_PEERCRED), reads one request line from each, answers it and hangs up. A client
// that sends nothing for a while is cut off; one that sends too long a line is told so.
//
// At most MaxClients connections are served at once; more callers wait in the
// listening socket's backlog. When the table is full and someone waits, the oldest
// connection that has not sent its request for a moment makes room, so idle
// connections cannot lock callers out.
class ControlServer : public PollSource
{
public:
    // Turns a request's words into a reply line.
    using Handler = std::function<std::string(const std::vector<std::string_view>& words)>;

    explicit ControlServer(Handler handler);
    ~ControlServer() override;
    ControlServer(const ControlServer&) = delete;
    ControlServer& operator=(const ControlServer&) = delete;

    // Binds socketPath (a stale socket file there is replaced: the caller holds the
    // daemon's lock) and listens.
    [[nodiscard]] bool Listen(const std::string& socketPath, std::string* error = nullptr);

    // Closes every connection and removes the socket file.
    void Close();

    // Poll integration: the listening socket, then one entry per client.
    [[nodiscard]] std::size_t PollCount() const override { return 1 + m_clients.size(); }
    void PreparePoll(pollfd* fds, std::int64_t nowMs) const override;
    void HandlePoll(const pollfd* fds, std::int64_t nowMs) override;
    // Milliseconds until the next client times out or may make room, -1 when none.
    [[nodiscard]] int TimeoutMs(std::int64_t nowMs) const override;

private:
    struct Client
    {
        int fd;
        std::string input;
        std::string output;
        long long acceptedMs;
        long long deadlineMs;
        bool discarding; // answered "request too long": reads and drops the rest
        bool done;
    };

    [[nodiscard]] bool Full() const;
    // The oldest connection still silent after a grace period; m_clients.size() when none.
    [[nodiscard]] std::size_t IdleVictim(long long nowMs) const;

    void Accept(long long nowMs);
    void Serve(Client& client, short revents);
    void Flush(Client& client);

    Handler m_handler;
    int m_listen = -1;
    std::string m_socketPath;
    std::vector<Client> m_clients;
};

} // namespace vspd
