#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <thread>
#include <vector>

// A TCP echo peer on 127.0.0.1 (port chosen by the kernel), serving one connection at a
// time on its own thread. Full duplex: it reads only while its buffer has room and writes
// back as the other side takes it, so it never deadlocks a client that reads and writes
// at once.
class EchoServer
{
public:
    // greeting goes out first on each connection (a telnet peer's IAC DO COM-PORT-OPTION,
    // say); then every byte is echoed.
    explicit EchoServer(std::vector<std::uint8_t> greeting = {});
    ~EchoServer();
    EchoServer(const EchoServer&) = delete;
    EchoServer& operator=(const EchoServer&) = delete;

    std::uint16_t Port() const { return m_port; }
    int Connections() const { return m_connections.load(); }

    // One way at a time, for a stream in one direction: the next count bytes received are
    // taken and dropped instead of echoed (Discarded() counts every byte dropped so far),
    // and Emit sends count bytes of its own, 0 to 254 over and over (no telnet escape).
    void Discard(std::size_t count) { m_discard += count; }
    std::size_t Discarded() const { return m_discarded.load(); }
    void Emit(std::size_t count);

private:
    void Serve();
    // Echoes one connection until it closes or the server stops; false when stopping.
    bool Echo(int connection);

    std::vector<std::uint8_t> m_greeting;
    int m_listener = -1;
    int m_wake[2] = {-1, -1};
    int m_kick[2] = {-1, -1}; // Emit() wakes the connection's wait
    std::atomic<std::size_t> m_discard{0}, m_discarded{0}, m_emit{0};
    std::uint16_t m_port = 0;
    std::atomic<int> m_connections{0};
    std::thread m_thread;
};
