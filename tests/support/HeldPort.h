#pragma once

// Ports a test names before the program that uses them runs. A number from a port that
// was free a moment ago and then closed may be taken meanwhile by any of the tests that
// run at once; these keep theirs bound for as long as the object lives instead.

// A TCP port bound on every address with SO_REUSEADDR and never listening, so no bind
// to port 0 and no outgoing connection gets it, and a connection to it is refused. A
// server that sets SO_REUSEADDR too (com2tcp, convsim's status page, socat with
// reuseaddr, ser2net) can still listen on it, on any address.
class HeldTcpPort
{
public:
    HeldTcpPort();
    ~HeldTcpPort();
    HeldTcpPort(const HeldTcpPort&) = delete;
    HeldTcpPort& operator=(const HeldTcpPort&) = delete;

    // The port, -1 when none could be had.
    [[nodiscard]] int Port() const { return m_port; }

private:
    int m_fd = -1;
    int m_port = -1;
};

// A UDP port bound on every address without SO_REUSEADDR, so no other socket shares
// it: what is sent to it arrives here and nothing answers, as at a device that is not
// there. A UDP port cannot be held for a program to bind later (the holder would take
// its datagrams): such a program binds port 0 and says which port it got.
class HeldUdpPort
{
public:
    HeldUdpPort();
    ~HeldUdpPort();
    HeldUdpPort(const HeldUdpPort&) = delete;
    HeldUdpPort& operator=(const HeldUdpPort&) = delete;

    // The port, -1 when none could be had.
    [[nodiscard]] int Port() const { return m_port; }
    // The socket, for a test that reads what arrives.
    [[nodiscard]] int Fd() const { return m_fd; }

private:
    int m_fd = -1;
    int m_port = -1;
};
