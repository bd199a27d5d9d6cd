#pragma once

#include "core/PollLoop.h"
#include "core/UniqueFd.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace convsim {

// A device's small web server: GET / answers with the page the render function makes
// (HTTP/1.0, one request per connection). Other paths get 404, other methods 405, a
// request that is not HTTP 400; a request longer than 8 KB or slower than 5 seconds
// is cut off.
class StatusPage
{
public:
    StatusPage(PollLoop& loop, std::function<std::string()> render);
    ~StatusPage();
    StatusPage(const StatusPage&) = delete;
    StatusPage& operator=(const StatusPage&) = delete;

    [[nodiscard]] bool Start(std::uint32_t ip, std::uint16_t port, std::string* error);
    void Stop();

    // The response to one request's head (everything up to the blank line).
    [[nodiscard]] static std::string Respond(const std::string& head, const std::string& page);

private:
    struct Client
    {
        UniqueFd fd;
        std::string in;
        std::string out;
        PollLoop::TimerId timer = 0;
    };

    void OnAccept();
    void OnClient(Client* client, short revents);
    void Drop(Client* client);

    PollLoop& m_loop;
    std::function<std::string()> m_render;
    UniqueFd m_listener;
    std::vector<std::unique_ptr<Client>> m_clients;
};

// Text made safe to stand in HTML.
[[nodiscard]] std::string HtmlEscaped(std::string_view text);

} // namespace convsim
