#pragma once

#include "core/PollLoop.h"
#include "core/UniqueFd.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <sys/socket.h>

// Where the metrics are served: one address of this host and a TCP port.
struct MetricsAddress
{
    sockaddr_storage address{};
    socklen_t length = 0;
};

// "127.0.0.1:9750" or "[::1]:9750". A wildcard (0.0.0.0, [::]) is refused: an endpoint
// that every network reaches must be named by the address it is served on. Host names are
// refused too, so nothing is looked up. False with *error saying why.
[[nodiscard]] bool ParseMetricsAddress(const std::string& text, MetricsAddress& address,
                                       std::string* error);

// A small HTTP server of one resource, GET /metrics, on the loop of the bridges'
// supervisor. Everything it does is bounded, so a slow or hostile client never holds up
// the loop: a few connections at once (a new one pushes out the oldest that has not sent
// its request yet), a request head of a few KiB, a few seconds for the whole exchange,
// one answer per connection, never a blocking call.
class MetricsEndpoint
{
public:
    using Render = std::function<std::string()>;

    MetricsEndpoint(PollLoop& loop, Render render);
    ~MetricsEndpoint();
    MetricsEndpoint(const MetricsEndpoint&) = delete;
    MetricsEndpoint& operator=(const MetricsEndpoint&) = delete;

    [[nodiscard]] bool Listen(const MetricsAddress& address, std::string* error);
    // The address it listens on, "127.0.0.1:9750" (the port the kernel chose for 0).
    [[nodiscard]] std::string Bound() const;

private:
    struct Client
    {
        UniqueFd fd;
        std::string request;
        std::string answer;
        std::size_t sent = 0;
        PollLoop::TimerId timer = 0;
        std::uint64_t serial = 0; // accept order, for pushing out the oldest
    };

    void Accept();
    void Receive(int fd);
    void Answer(Client& client, const std::string& answer);
    void Send(int fd);
    void Close(int fd);
    bool MakeRoom();

    PollLoop& m_loop;
    Render m_render;
    UniqueFd m_listener;
    std::map<int, std::unique_ptr<Client>> m_clients;
    std::uint64_t m_accepted = 0;
};
