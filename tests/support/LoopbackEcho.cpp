/*
 * Echoes many TCP connections on a fixed set of worker threads, each waiting on its own epoll set.
 * The first worker also accepts and deals new connections out to the sets in turn; after that a
 * single worker pumps each connection, so its buffer needs no lock. Pump moves what the
 * non-blocking socket can take, and Wanted then says which readiness to wait for. One write to
 * m_stop wakes every worker, and the destructor frees the connections after joining them all.
 */
#include "tests/support/LoopbackEcho.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr std::size_t BufferBytes = 64 * 1024;

} // namespace

struct LoopbackEcho::Connection
{
    // Set to -1 when a worker closes it, so the destructor does not close a number that may since
    // belong to something else.
    int fd = -1;
    // The mask epoll holds for fd; Serve changes it there only when Wanted differs.
    std::uint32_t events = 0;
    // Bytes from head up to tail are read but not yet written back; head <= tail <= BufferBytes.
    std::size_t head = 0, tail = 0;
    std::unique_ptr<char[]> buffer = std::make_unique<char[]>(BufferBytes);
};

namespace {

using Connection = LoopbackEcho::Connection;

// Moves what the connection can take each way; false once it has ended.
bool Pump(Connection& c)
{
    while (c.tail < BufferBytes) {
        const ssize_t n = read(c.fd, c.buffer.get() + c.tail, BufferBytes - c.tail);
        if (n > 0) {
            c.tail += static_cast<std::size_t>(n);
            continue;
        }
        if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
            return false;
        }
        break;
    }
    while (c.head < c.tail) {
        const ssize_t n = write(c.fd, c.buffer.get() + c.head, c.tail - c.head);
        if (n > 0) {
            c.head += static_cast<std::size_t>(n);
            continue;
        }
        if (errno != EAGAIN && errno != EINTR) {
            return false;
        }
        break;
    }
    if (c.head == c.tail) {
        c.head = c.tail = 0;
    }
    return true;
}

// A full buffer asks for EPOLLOUT alone, an empty one for EPOLLIN alone, so the mask is never 0.
// The sets are level-triggered: EPOLLOUT with nothing to send would wake the worker over and over.
std::uint32_t Wanted(const Connection& c)
{
    return (c.tail < BufferBytes ? EPOLLIN : 0u) | (c.head < c.tail ? EPOLLOUT : 0u);
}

} // namespace

LoopbackEcho::LoopbackEcho(int threads)
{
    m_listener = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    m_stop = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof addr;
    if (m_listener < 0 || m_stop < 0 ||
        bind(m_listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        listen(m_listener, 512) != 0 ||
        getsockname(m_listener, reinterpret_cast<sockaddr*>(&addr), &length) != 0) {
        // Port() stays 0 and no worker starts; the destructor closes what was opened.
        return;
    }
    m_port = ntohs(addr.sin_port);
    for (int i = 0; i < threads; ++i) {
        const int epoll = epoll_create1(EPOLL_CLOEXEC);
        // The null pointer marks the stop event. m_stop is in every set and never read, so once
        // written it stays readable for all workers.
        epoll_event stop{EPOLLIN, {.ptr = nullptr}};
        epoll_ctl(epoll, EPOLL_CTL_ADD, m_stop, &stop);
        m_epolls.push_back(epoll);
    }
    // The first worker also accepts; the listener's entry is told apart by its pointer.
    epoll_event listen{EPOLLIN, {.ptr = this}};
    // This needs threads to be at least 1.
    epoll_ctl(m_epolls[0], EPOLL_CTL_ADD, m_listener, &listen);
    // Workers start once m_epolls is complete, as they index it without a lock.
    for (std::size_t i = 0; i < m_epolls.size(); ++i) {
        m_threads.emplace_back(&LoopbackEcho::Serve, this, i);
    }
}

LoopbackEcho::~LoopbackEcho()
{
    if (m_stop >= 0) {
        const std::uint64_t one = 1;
        (void)!write(m_stop, &one, sizeof one);
    }
    for (auto& thread : m_threads) {
        thread.join();
    }
    for (const auto& c : m_owned) {
        if (c->fd >= 0) {
            close(c->fd);
        }
    }
    for (const int epoll : m_epolls) {
        close(epoll);
    }
    if (m_listener >= 0) {
        close(m_listener);
    }
    if (m_stop >= 0) {
        close(m_stop);
    }
}

void LoopbackEcho::Accept()
{
    for (;;) {
        const int fd = accept4(m_listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            return;
        }
        const int on = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        // The vector holds pointers, so the address given to epoll stays good when m_owned grows.
        auto& c = m_owned.emplace_back(std::make_unique<Connection>());
        c->fd = fd;
        c->events = EPOLLIN;
        const int count = m_connections.fetch_add(1);
        epoll_event event{c->events, {.ptr = c.get()}};
        // With 4 workers, connections 0 to 4 go to sets 0, 1, 2, 3 and 0. Another worker may use
        // the connection as soon as it is added, so fd and events are set before.
        epoll_ctl(m_epolls[static_cast<std::size_t>(count) % m_epolls.size()], EPOLL_CTL_ADD, fd,
                  &event);
    }
}

void LoopbackEcho::Serve(std::size_t worker)
{
    const int epoll = m_epolls[worker];
    epoll_event events[64];
    bool stopping = false;
    while (!stopping) {
        // On EINTR n is -1 and the loop below does nothing.
        const int n = epoll_wait(epoll, events, 64, -1);
        for (int i = 0; i < n; ++i) {
            void* const tag = events[i].data.ptr;
            if (tag == nullptr) {
                stopping = true;
            } else if (tag == this) {
                Accept();
            } else {
                auto* c = static_cast<Connection*>(tag);
                if (!Pump(*c)) {
                    epoll_ctl(epoll, EPOLL_CTL_DEL, c->fd, nullptr);
                    close(c->fd);
                    // The Connection stays in m_owned, since the accepting worker may be adding to
                    // that vector right now.
                    c->fd = -1;
                    continue;
                }
                if (const std::uint32_t wanted = Wanted(*c); wanted != c->events) {
                    c->events = wanted;
                    epoll_event event{wanted, {.ptr = c}};
                    epoll_ctl(epoll, EPOLL_CTL_MOD, c->fd, &event);
                }
            }
        }
    }
}
