/*
 * Serves the text of a render callback at /metrics over a small HTTP server driven by a PollLoop.
 * Accept takes connections, Receive collects a request until its head is complete, Answer stores
 * the response and Send writes it out; Close ends each exchange, and no connection is reused.
 * Clients are kept by descriptor number, and the callbacks carry that number, so a client's timer
 * and watch must be gone before its descriptor closes. Sockets are non-blocking, so a slow client
 * does not hold up the loop.
 */
#include "cli/MetricsEndpoint.h"

#include "core/ErrorText.h"

#include <arpa/inet.h>
#include <cerrno>
#include <charconv>
#include <netinet/in.h>
#include <string_view>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Connections held at once, whether still sending or being answered.
constexpr std::size_t MaxClients = 8;
constexpr std::size_t MaxRequestBytes = 8192;
// The time for a whole exchange, from accept to the last byte sent; activity does not extend it.
constexpr int ExchangeMs = 5000;
// Connections taken per wake-up: a flood of them leaves the loop to the bridges between.
constexpr int AcceptsPerWake = 128;
// Room for a burst of connections while the loop serves the bridges; past it a client waits
// for its SYN to be sent again.
constexpr int Backlog = 128;

// Content-Length gives the size of body even when withBody is false, as a reply to HEAD should.
// extra holds complete header lines, each with its own line end.
std::string Response(std::string_view status, std::string_view type, std::string_view body,
                     bool withBody, std::string_view extra = {})
{
    std::string text = "HTTP/1.1 " + std::string(status) +
                       "\r\nContent-Type: " + std::string(type) +
                       "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" +
                       std::string(extra) + "Connection: close\r\n\r\n";
    if (withBody) {
        text += body;
    }
    return text;
}

std::string Plain(std::string_view status, std::string_view extra = {})
{
    return Response(status, "text/plain; charset=utf-8", std::string(status) + "\n", true, extra);
}

} // namespace

bool ParseMetricsAddress(const std::string& text, MetricsAddress& address, std::string* error)
{
    // The last colon is the one before the port, so "[::1]:9750" splits into "[::1]" and "9750"
    // although the host has colons of its own.
    const std::size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0) {
        return Fail(error, "'" + text + "' is not ADDRESS:PORT (for example 127.0.0.1:9750)");
    }
    std::string host = text.substr(0, colon);
    const std::string_view portText = std::string_view(text).substr(colon + 1);
    unsigned port = 0;
    const auto [rest, status] =
        std::from_chars(portText.data(), portText.data() + portText.size(), port);
    // from_chars stops at the first character that is no digit, so "97x" parses as 97 and only the
    // check of rest refuses it. "70000" parses in full and fails on the range.
    if (portText.empty() || status != std::errc() || rest != portText.data() + portText.size() ||
        port > 65535) {
        return Fail(error, "'" + std::string(portText) + "' is not a TCP port 0 to 65535");
    }
    // From here on address is overwritten, even if the host is then refused. Zeroing it also
    // clears the fields not set below.
    address = {};
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
        host = host.substr(1, host.size() - 2);
        auto& six = reinterpret_cast<sockaddr_in6&>(address.address);
        if (inet_pton(AF_INET6, host.c_str(), &six.sin6_addr) != 1) {
            return Fail(error, "'" + host + "' is not an IPv6 address");
        }
        if (IN6_IS_ADDR_UNSPECIFIED(&six.sin6_addr)) {
            return Fail(error, "[::] serves every network; name the one address to serve on");
        }
        six.sin6_family = AF_INET6;
        six.sin6_port = htons(static_cast<std::uint16_t>(port));
        address.length = sizeof six;
        return true;
    }
    auto& four = reinterpret_cast<sockaddr_in&>(address.address);
    if (inet_pton(AF_INET, host.c_str(), &four.sin_addr) != 1) {
        return Fail(error, "'" + host + "' is not an IPv4 address (an IPv6 one goes in [])");
    }
    if (four.sin_addr.s_addr == htonl(INADDR_ANY)) {
        return Fail(error, "0.0.0.0 serves every network; name the one address to serve on");
    }
    four.sin_family = AF_INET;
    four.sin_port = htons(static_cast<std::uint16_t>(port));
    address.length = sizeof four;
    return true;
}

MetricsEndpoint::MetricsEndpoint(PollLoop& loop, Render render)
    : m_loop(loop), m_render(std::move(render))
{}

// The watches and timers hold this, so they have to be removed from the loop before the object
// goes.
MetricsEndpoint::~MetricsEndpoint()
{
    while (!m_clients.empty()) {
        // Close erases the entry, which is what brings this loop to its end.
        Close(m_clients.begin()->first);
    }
    if (m_listener.Valid()) {
        m_loop.Unwatch(m_listener.Get());
    }
}

bool MetricsEndpoint::Listen(const MetricsAddress& address, std::string* error)
{
    UniqueFd listener(
        socket(address.address.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!listener.Valid()) {
        return FailErrno(error, "socket");
    }
    // Lets a restarted process bind again while old connections on the port linger in TIME_WAIT.
    const int on = 1;
    (void)setsockopt(listener.Get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (address.address.ss_family == AF_INET6) {
        (void)setsockopt(listener.Get(), IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on);
    }
    if (bind(listener.Get(), reinterpret_cast<const sockaddr*>(&address.address), address.length) !=
            0 ||
        listen(listener.Get(), Backlog) != 0) {
        return FailErrno(error, "cannot listen for metrics");
    }
    // The member is set only once the socket listens; on an earlier failure the local one closes
    // it and the endpoint is unchanged.
    m_listener = std::move(listener);
    m_loop.Watch(m_listener.Get(), POLLIN, [this](short) { Accept(); });
    return true;
}

std::string MetricsEndpoint::Bound() const
{
    // Asks the socket rather than repeating the configured address: with port 0 the kernel picks
    // the port, and only this shows which.
    sockaddr_storage bound{};
    socklen_t length = sizeof bound;
    char text[INET6_ADDRSTRLEN] = {};
    if (getsockname(m_listener.Get(), reinterpret_cast<sockaddr*>(&bound), &length) != 0) {
        return {};
    }
    if (bound.ss_family == AF_INET6) {
        const auto& six = reinterpret_cast<const sockaddr_in6&>(bound);
        inet_ntop(AF_INET6, &six.sin6_addr, text, sizeof text);
        return "[" + std::string(text) + "]:" + std::to_string(ntohs(six.sin6_port));
    }
    const auto& four = reinterpret_cast<const sockaddr_in&>(bound);
    inet_ntop(AF_INET, &four.sin_addr, text, sizeof text);
    return std::string(text) + ":" + std::to_string(ntohs(four.sin_port));
}

void MetricsEndpoint::Accept()
{
    for (int i = 0; i < AcceptsPerWake; ++i) {
        UniqueFd fd(accept4(m_listener.Get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
        if (!fd.Valid()) {
            return; // EAGAIN, or a connection that went before it was taken
        }
        // A new connection is preferred to one still dawdling over its request, but not to one
        // being answered.
        if (m_clients.size() >= MaxClients && !MakeRoom()) {
            continue; // every place answers already; this one is closed unanswered
        }
        auto client = std::make_unique<Client>();
        // Taken before the move, which leaves fd empty.
        const int number = fd.Get();
        client->fd = std::move(fd);
        client->serial = ++m_accepted;
        client->timer = m_loop.After(ExchangeMs, [this, number] {
            // The timer is firing, so its number is cleared first to keep Close from cancelling
            // it. The lookup cannot miss, because Close cancels the timer of a client that leaves
            // earlier.
            m_clients.at(number)->timer = 0;
            Close(number);
        });
        m_clients.emplace(number, std::move(client));
        m_loop.Watch(number, POLLIN, [this, number](short) { Receive(number); });
    }
}

bool MetricsEndpoint::MakeRoom()
{
    // The oldest connection that has not yet sent a whole request makes way.
    const Client* oldest = nullptr;
    for (const auto& [fd, client] : m_clients) {
        // The serial tells the age; descriptor numbers are reused and do not. An empty answer
        // means the request is not complete yet.
        if (client->answer.empty() && (!oldest || client->serial < oldest->serial)) {
            oldest = client.get();
        }
    }
    if (!oldest) {
        return false;
    }
    Close(oldest->fd.Get());
    return true;
}

void MetricsEndpoint::Receive(int fd)
{
    Client& client = *m_clients.at(fd);
    char buffer[4096];
    const ssize_t got = read(fd, buffer, sizeof buffer);
    // End of input before a complete head, or a real error: nobody is left to answer. EAGAIN and
    // EINTR just wait for the next wake-up.
    if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR)) {
        Close(fd);
        return;
    }
    if (got < 0) {
        return;
    }
    client.request.append(buffer, static_cast<std::size_t>(got));
    std::size_t headEnd = client.request.find("\r\n\r\n");
    if (headEnd == std::string::npos) {
        // Bare line feeds are accepted as well as the CRLF pairs of the standard.
        headEnd = client.request.find("\n\n");
    }
    if (headEnd == std::string::npos) {
        // The limit is checked after each read, so the buffer can grow to at most 8192 + 4096 =
        // 12288 bytes before the request is turned away.
        if (client.request.size() > MaxRequestBytes) {
            Answer(client, Plain("431 Request Header Fields Too Large"));
        }
        return;
    }
    // This view and those cut from it point into client.request, which Answer clears, so they must
    // not be used after that call.
    const std::string_view head(client.request.data(), headEnd);
    const std::string_view line = head.substr(0, head.find_first_of("\r\n"));
    const std::size_t first = line.find(' ');
    // In "GET /metrics?x=1 HTTP/1.1" the spaces are at 3 and 16, so the target is the 12
    // characters from index 4, and cutting at '?' leaves "/metrics".
    const std::size_t second = line.find(' ', first == std::string_view::npos ? 0 : first + 1);
    if (first == std::string_view::npos || second == std::string_view::npos ||
        line.substr(second + 1).substr(0, 5) != "HTTP/") {
        Answer(client, Plain("400 Bad Request"));
        return;
    }
    const std::string_view method = line.substr(0, first);
    std::string_view target = line.substr(first + 1, second - first - 1);
    target = target.substr(0, target.find('?'));
    // The path is judged before the method, so a POST to another path gets 404 and not 405.
    if (target != "/metrics") {
        Answer(client, Plain("404 Not Found"));
    } else if (method != "GET" && method != "HEAD") {
        Answer(client, Plain("405 Method Not Allowed", "Allow: GET, HEAD\r\n"));
    } else {
        // The metrics are rendered for HEAD too, since Content-Length needs their size.
        Answer(client, Response("200 OK", "text/plain; version=0.0.4; charset=utf-8", m_render(),
                                method == "GET"));
    }
}

void MetricsEndpoint::Answer(Client& client, const std::string& answer)
{
    client.request.clear();
    client.request.shrink_to_fit();
    // A stored answer also marks the client as one MakeRoom must not close.
    client.answer = answer;
    const int fd = client.fd.Get();
    // From here the client waits to write, which relies on this watch taking the place of the one
    // set in Accept.
    m_loop.Watch(fd, POLLOUT, [this, fd](short) { Send(fd); });
}

void MetricsEndpoint::Send(int fd)
{
    Client& client = *m_clients.at(fd);
    // MSG_NOSIGNAL turns a write to a vanished peer into an error; otherwise SIGPIPE could end the
    // whole process. A partial write continues from client.sent at the next wake-up.
    const ssize_t put = send(fd, client.answer.data() + client.sent,
                             client.answer.size() - client.sent, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (put < 0 && (errno == EAGAIN || errno == EINTR)) {
        return;
    }
    if (put > 0) {
        client.sent += static_cast<std::size_t>(put);
    }
    // Finished, or failed for good; both end the exchange.
    if (put <= 0 || client.sent == client.answer.size()) {
        shutdown(fd, SHUT_WR);
        Close(fd);
    }
}

void MetricsEndpoint::Close(int fd)
{
    const auto found = m_clients.find(fd);
    // An unknown descriptor is ignored.
    if (found == m_clients.end()) {
        return;
    }
    if (found->second->timer != 0) {
        m_loop.Cancel(found->second->timer);
    }
    // Erasing the client closes its descriptor, and the kernel may give the same number to the
    // next connection. The watch is removed first so that it cannot act on that one.
    m_loop.Unwatch(fd);
    m_clients.erase(found);
}
