#include "platform/convsim/StatusPage.h"

#include "core/AcceptPending.h"
#include "core/ErrorText.h"

#include "protocols/device/Ipv4Text.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

namespace convsim {

namespace {

constexpr std::size_t MaxRequestBytes = 8192;
// The timer is set at accept and not restarted, so it bounds reading the request and sending the
// answer together.
constexpr int RequestTimeoutMs = 5000;
constexpr std::size_t MaxClients = 16;

std::string Response(const char* status, const std::string& type, const std::string& body)
{
    return std::string("HTTP/1.0 ") + status + "\r\nContent-Type: " + type +
           "\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\nCache-Control: no-store\r\n\r\n" + body;
}

} // namespace

// Works one input character at a time, so the ampersand of a replacement is not escaped again:
// "<a>" becomes "&lt;a&gt;". Both quote characters are replaced, so the text also fits inside an
// attribute value.
std::string HtmlEscaped(std::string_view text)
{
    std::string escaped;
    for (const char c : text) {
        switch (c) {
        case '<':
            escaped += "&lt;";
            break;
        case '>':
            escaped += "&gt;";
            break;
        case '&':
            escaped += "&amp;";
            break;
        case '"':
            escaped += "&quot;";
            break;
        case '\'':
            escaped += "&#39;";
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

StatusPage::StatusPage(PollLoop& loop, std::function<std::string()> render)
    : m_loop(loop), m_render(std::move(render))
{}

StatusPage::~StatusPage()
{
    Stop();
}

bool StatusPage::Start(std::uint32_t ip, std::uint16_t port, std::string* error)
{
    Stop();
    m_listener.Reset(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    const int on = 1;
    // Lets bind succeed while old connections of an earlier listener on the same port are still in
    // TIME_WAIT.
    setsockopt(m_listener.Get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    const sockaddr_in local = netaddr::SocketAddress(ip, port);
    if (!m_listener.Valid() ||
        bind(m_listener.Get(), reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0 ||
        listen(m_listener.Get(), 16) != 0) {
        // The error text is made before Reset, because closing the socket may change errno.
        const bool failed =
            FailErrno(error, "status page " + netaddr::FormatIpv4(ip) + ":" + std::to_string(port));
        m_listener.Reset();
        return failed;
    }
    m_loop.Watch(m_listener.Get(), POLLIN, [this](short) { OnAccept(); });
    return true;
}

void StatusPage::Stop()
{
    // Watches and timers go first: their callbacks point to the clients that clear destroys.
    for (const auto& client : m_clients) {
        m_loop.Unwatch(client->fd.Get());
        m_loop.Cancel(client->timer);
    }
    m_clients.clear();
    if (m_listener.Valid()) {
        m_loop.Unwatch(m_listener.Get());
        m_listener.Reset();
    }
}

std::string StatusPage::Respond(const std::string& head, const std::string& page)
{
    const auto lineEnd = head.find("\r\n");
    const std::string line = head.substr(0, lineEnd);
    const auto firstSpace = line.find(' ');
    // For "GET / HTTP/1.0" the spaces are at 3 and 5, so the path is the one character at 4. A
    // line with fewer than two spaces, the empty one included, gets 400.
    const auto secondSpace =
        firstSpace == std::string::npos ? std::string::npos : line.find(' ', firstSpace + 1);
    if (secondSpace == std::string::npos || line.compare(secondSpace + 1, 5, "HTTP/") != 0) {
        return Response("400 Bad Request", "text/plain", "bad request\n");
    }
    const std::string method = line.substr(0, firstSpace);
    const std::string path = line.substr(firstSpace + 1, secondSpace - firstSpace - 1);
    if (method != "GET" && method != "HEAD") {
        return Response("405 Method Not Allowed", "text/plain", "only GET\n");
    }
    // The whole target is compared, so "/?x=1" gets 404.
    if (path != "/" && path != "/index.html") {
        return Response("404 Not Found", "text/plain", "not found\n");
    }
    std::string response = Response("200 OK", "text/html; charset=utf-8", page);
    if (method == "HEAD") {
        // Cuts the body after the blank line but leaves Content-Length at the size of the full
        // page, as HEAD asks for.
        response.resize(response.find("\r\n\r\n") + 4);
    }
    return response;
}

void StatusPage::OnAccept()
{
    for (;;) {
        const int fd = AcceptPending(m_listener.Get());
        if (fd < 0) {
            return;
        }
        // A surplus connection is accepted and closed at once; left in the queue, it would keep
        // the listener readable and wake the loop again and again.
        if (m_clients.size() >= MaxClients) {
            ::close(fd);
            continue;
        }
        auto client = std::make_unique<Client>();
        client->fd.Reset(fd);
        Client* raw = client.get();
        raw->timer = m_loop.After(RequestTimeoutMs, [this, raw] {
            // The timer has fired, so its id is cleared to keep Drop from cancelling it.
            raw->timer = 0;
            Drop(raw);
        });
        m_clients.push_back(std::move(client));
        m_loop.Watch(fd, POLLIN, [this, raw](short revents) { OnClient(raw, revents); });
    }
}

void StatusPage::OnClient(Client* client, short revents)
{
    // A partial send leaves the rest in out for the next wake-up; the connection closes once out
    // is empty.
    if (!client->out.empty()) {
        const ssize_t n =
            send(client->fd.Get(), client->out.data(), client->out.size(), MSG_NOSIGNAL);
        if (n < 0 && errno != EAGAIN && errno != EINTR) {
            Drop(client);
            return;
        }
        if (n > 0) {
            client->out.erase(0, static_cast<std::size_t>(n));
        }
        if (client->out.empty()) {
            Drop(client);
        }
        return;
    }
    if (!(revents & (POLLIN | POLLHUP | POLLERR))) {
        return;
    }
    char buffer[2048];
    const ssize_t n = recv(client->fd.Get(), buffer, sizeof buffer, 0);
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
        Drop(client);
        return;
    }
    if (n < 0) {
        return;
    }
    client->in.append(buffer, static_cast<std::size_t>(n));
    const auto end = client->in.find("\r\n\r\n");
    // The limit counts only while the blank line is missing. With reads of 2048 bytes, in can grow
    // to 8191 + 2048 = 10239 bytes.
    if (end == std::string::npos && client->in.size() < MaxRequestBytes) {
        return;
    }
    // An oversized head is passed on as an empty one, which yields the 400 answer. Otherwise end +
    // 2 keeps the line break of the last header line. The page is rendered before the path is
    // checked, so a 404 costs a rendering too.
    client->out = end == std::string::npos ? Respond("", "")
                                           : Respond(client->in.substr(0, end + 2), m_render());
    m_loop.Change(client->fd.Get(), POLLOUT);
}

// Destroys the client, so a caller must not touch the pointer afterwards.
void StatusPage::Drop(Client* client)
{
    m_loop.Unwatch(client->fd.Get());
    if (client->timer != 0) {
        m_loop.Cancel(client->timer);
    }
    std::erase_if(m_clients,
                  [client](const std::unique_ptr<Client>& c) { return c.get() == client; });
}

} // namespace convsim
