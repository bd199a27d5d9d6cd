/*
 * Runs a TCP echo peer on one thread: the constructor sets up the listener and starts Serve, which
 * stays in Echo with one connection until that ends and only then accepts the next. Echo passes
 * bytes through a single linear buffer, where received and emitted bytes are appended at tail and
 * sent from head. Callers steer the thread through atomic counters and two pipes: a byte in m_wake
 * ends both loops, and one in m_kick makes Echo look at m_emit again.
 */
#include "tests/support/EchoServer.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

EchoServer::EchoServer(std::vector<std::uint8_t> greeting) : m_greeting(std::move(greeting))
{
    m_listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (m_listener < 0 || bind(m_listener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        listen(m_listener, 8) != 0 ||
        getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
        pipe2(m_wake, O_CLOEXEC | O_NONBLOCK) != 0 || pipe2(m_kick, O_CLOEXEC | O_NONBLOCK) != 0) {
        throw std::runtime_error(std::string("echo server: ") + std::strerror(errno));
    }
    // The bind asked for port 0; getsockname has since put the port the kernel chose into address.
    m_port = ntohs(address.sin_port);
    m_thread = std::thread([this] { Serve(); });
}

EchoServer::~EchoServer()
{
    // Nobody reads this byte, so the pipe stays readable and stops the thread in whichever poll it
    // is or comes to next.
    const ssize_t woken = write(m_wake[1], "x", 1);
    (void)woken;
    // The thread polls these descriptors, so it has to end before they are closed.
    m_thread.join();
    close(m_listener);
    close(m_wake[0]);
    close(m_wake[1]);
    close(m_kick[0]);
    close(m_kick[1]);
}

void EchoServer::Emit(std::size_t count)
{
    // The count is raised before the kick, so the pass that the kick wakes finds it. With no
    // connection open, the count waits for the next one.
    m_emit += count;
    const ssize_t kicked = write(m_kick[1], "x", 1);
    (void)kicked;
}

void EchoServer::Serve()
{
    for (;;) {
        pollfd fds[2] = {{m_wake[0], POLLIN, 0}, {m_listener, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0 && errno != EINTR) {
            return;
        }
        if (fds[0].revents) {
            return;
        }
        if (fds[1].revents & POLLIN) {
            const int connection =
                accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (connection >= 0) {
                ++m_connections;
                const int on = 1;
                setsockopt(connection, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
                const bool goOn = Echo(connection);
                close(connection);
                if (!goOn) {
                    return;
                }
            }
        }
    }
}

bool EchoServer::Echo(int connection)
{
    // The greeting must fit in here; it is queued as if it had been received.
    std::vector<char> buffer(256 * 1024);
    std::copy(m_greeting.begin(), m_greeting.end(), buffer.begin());
    std::size_t head = 0;
    std::size_t tail = m_greeting.size();
    std::uint8_t emitted = 0; // the next byte Emit() sends
    bool open = true;
    while (open || head < tail) {
        // Only this thread lowers m_emit, so the test and the decrement cannot take it below zero.
        // What finds no room stays counted for a later pass.
        for (; m_emit > 0 && tail < buffer.size(); --m_emit) {
            buffer[tail++] = static_cast<char>(emitted);
            emitted = emitted == 254 ? 0 : emitted + 1;
        }
        short events = head < tail ? POLLOUT : 0;
        if (open && tail < buffer.size()) {
            events |= POLLIN;
        }
        pollfd fds[3] = {{m_wake[0], POLLIN, 0}, {connection, events, 0}, {m_kick[0], POLLIN, 0}};
        if (poll(fds, 3, -1) < 0 && errno != EINTR) {
            return false;
        }
        if (fds[0].revents) {
            return false;
        }
        if (fds[2].revents) {
            char drained[64];
            while (read(m_kick[0], drained, sizeof drained) > 0) {
            }
        }
        if (fds[1].revents & POLLOUT) {
            const ssize_t n = send(connection, buffer.data() + head, tail - head, MSG_NOSIGNAL);
            if (n < 0 && errno != EAGAIN && errno != EINTR) {
                return true;
            }
            head += n > 0 ? static_cast<std::size_t>(n) : 0;
            // Only the space behind tail is ever filled, so room comes back when the whole buffer
            // has been sent, not piece by piece.
            if (head == tail) {
                head = tail = 0;
            }
        }
        if (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) {
            // A recv for zero bytes would return 0 and pass for the end of the stream.
            if (tail == buffer.size()) {
                return true; // hung up while our buffer is full
            }
            const ssize_t n = recv(connection, buffer.data() + tail, buffer.size() - tail, 0);
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
                open = false;
                // After a plain end of stream the peer may still read, so the loop goes on until
                // the buffer is sent; after an error the rest is given up.
                if (n < 0) {
                    return true;
                }
            } else if (n > 0) {
                // What the sink takes goes no further.
                const std::size_t dropped = std::min(static_cast<std::size_t>(n), m_discard.load());
                m_discard -= dropped;
                // With 100 bytes received and m_discard at 30, the last 70 move down to tail and
                // tail grows by 70.
                std::memmove(buffer.data() + tail, buffer.data() + tail + dropped,
                             static_cast<std::size_t>(n) - dropped);
                tail += static_cast<std::size_t>(n) - dropped;
                m_discarded += dropped;
            }
        }
    }
    return true;
}
