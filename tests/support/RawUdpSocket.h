#pragma once

#include <cstdint>
#include <string>

// A plain UDP socket for tests that speak the device protocol by hand: a fake device
// on the protocol port, or a client that replays a request.
class RawUdpSocket
{
public:
    RawUdpSocket() = default;
    ~RawUdpSocket();
    RawUdpSocket(const RawUdpSocket&) = delete;
    RawUdpSocket& operator=(const RawUdpSocket&) = delete;

    // Binds address:port with SO_REUSEADDR and SO_BROADCAST. Port 0: a free one, which
    // later sockets of the test may join on other addresses.
    [[nodiscard]] bool Open(std::uint32_t address, std::uint16_t port);

    [[nodiscard]] bool SendTo(const std::string& bytes, std::uint32_t to, std::uint16_t toPort);

    // One datagram within timeoutMs (0: only one already waiting).
    [[nodiscard]] bool Receive(std::string* bytes, int timeoutMs, std::uint32_t* from = nullptr,
                               std::uint16_t* fromPort = nullptr);

    [[nodiscard]] std::uint16_t Port() const;

private:
    int m_fd = -1;
};
