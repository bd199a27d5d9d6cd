#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

// A TCP echo peer on 127.0.0.1 for many connections at once: a few threads, each with
// its own epoll set, share the connections out as they come. Every connection has a
// 64 KiB buffer; it reads only while that has room and writes back as the other side
// takes it, so a client that writes without reading stalls nothing but itself.
class LoopbackEcho
{
public:
    explicit LoopbackEcho(int threads);
    ~LoopbackEcho();
    LoopbackEcho(const LoopbackEcho&) = delete;
    LoopbackEcho& operator=(const LoopbackEcho&) = delete;

    // 0 when the listener could not be set up.
    std::uint16_t Port() const { return m_port; }
    // Connections accepted so far.
    int Connections() const { return m_connections.load(); }

    struct Connection; // one accepted connection and its echo buffer

private:
    void Serve(std::size_t worker);
    void Accept();

    int m_listener = -1;
    int m_stop = -1; // eventfd, readable once the echo is ending
    std::uint16_t m_port = 0;
    std::atomic<int> m_connections{0};
    std::vector<int> m_epolls;
    // Added only by the accepting worker, freed after every worker has ended.
    std::vector<std::unique_ptr<Connection>> m_owned;
    std::vector<std::thread> m_threads;
};
