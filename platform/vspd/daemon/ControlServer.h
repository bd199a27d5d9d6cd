#pragma once

#include "core/PollLoop.h"
#include "core/UniqueFd.h"

#include <cstdint>
#include <functional>
#include <map>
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
//
// A request that is taken over (the direct path's "take") leaves with its connection.
class ControlServer
{
public:
    // Called once with a request's reply line, while the handler runs or later (a reply
    // that must wait for the record to be saved); one for a connection gone meanwhile is
    // dropped.
    using Answer = std::function<void(std::string reply)>;
    // Turns a request's words into a reply through answer.
    using Handler = std::function<void(const std::vector<std::string_view>& words, Answer answer)>;

    // Offered each request before the handler: true when it took the connection (it then
    // watches, answers and keeps it itself), false to leave the request to the handler.
    using TakeOver =
        std::function<bool(const std::vector<std::string_view>& words, UniqueFd& connection)>;

    ControlServer(PollLoop& loop, Handler handler, TakeOver takeOver = {});
    ~ControlServer();
    ControlServer(const ControlServer&) = delete;
    ControlServer& operator=(const ControlServer&) = delete;

    // Binds socketPath (a stale socket file there is replaced: the caller holds the
    // daemon's lock), listens, and serves it on the loop.
    [[nodiscard]] bool Listen(const std::string& socketPath, std::string* error = nullptr);

    // Closes every connection and removes the socket file.
    void Close();

private:
    struct Client
    {
        int fd;
        std::string input;
        std::string output;
        long long acceptedMs;
        long long deadlineMs;
        bool asked;      // its request went to the handler; the answer is on its way
        bool discarding; // answered "request too long": reads and drops the rest
        bool done;
    };

    [[nodiscard]] bool Full() const;
    // The oldest connection still silent after a grace period; m_clients.end() when none.
    [[nodiscard]] std::map<std::uint64_t, Client>::iterator IdleVictim(long long nowMs);

    void Accept();
    void Serve(std::uint64_t id, short revents);
    // Hands the first length bytes of the client's input to the handler.
    void Ask(std::uint64_t id, Client& client, std::size_t length);
    void Reply(std::uint64_t id, std::string reply);
    void Flush(Client& client);
    // After every change: ends finished and timed-out connections, tells the loop what
    // each descriptor waits for, and sets the timer for the next deadline.
    void Tidy();
    [[nodiscard]] int TimeoutMs(long long nowMs) const;

    PollLoop& m_loop;
    Handler m_handler;
    TakeOver m_takeOver;
    int m_listen = -1;
    std::string m_socketPath;
    // In accept order, by a number never reused, so a late answer finds its own caller.
    std::map<std::uint64_t, Client> m_clients;
    std::uint64_t m_nextClient = 1;
    PollLoop::TimerId m_timer = 0;
    PollLoop::TimerId m_acceptTimer = 0;
};

} // namespace vspd
