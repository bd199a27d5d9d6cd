#pragma once

#include <atomic>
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

private:
    void Serve();
    // Echoes one connection until it closes or the server stops; false when stopping.
    bool Echo(int connection);

    std::vector<std::uint8_t> m_greeting;
    int m_listener = -1;
    int m_wake[2] = {-1, -1};
    std::uint16_t m_port = 0;
    std::atomic<int> m_connections{0};
    std::thread m_thread;
};
