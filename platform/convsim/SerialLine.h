#pragma once

#include "core/ByteRing.h"
#include "core/PollLoop.h"
#include "core/UniqueFd.h"
#include "platform/convsim/ComPortServer.h"
#include "platform/convsim/EmulatedDevice.h"
#include "protocols/telnet/LineSettings.h"
#include "protocols/telnet/TelnetCodec.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace convsim {

// A device's working mode and its serial line. The line is a loopback: bytes that
// arrive from the network go out to the network again, in order and without loss
// (when a peer reads slowly, the line stops reading until it has caught up).
// - TCP Server: listens on its address and localPort, up to MaxPeers connections at
//   once; what the line echoes goes to every connected peer. A connection that opens
//   with a telnet negotiation (IAC WILL/WONT/DO/DONT/SB) is spoken to in telnet, and
//   the Com Port Control Option (RFC 2217) it offers sets the line (ComPortServer);
//   any other connection is raw, byte for byte.
// - TCP Client: connects from its address to remoteIp:remotePort, and connects again
//   a moment after a failure or a hang-up.
// - UDP: receives on its address and localPort; the echo goes to remoteIp:remotePort,
//   or back to the sender when no remote port is set.
// Any other working mode runs nothing.
class SerialLine
{
public:
    SerialLine(PollLoop& loop, std::string name);
    ~SerialLine();
    SerialLine(const SerialLine&) = delete;
    SerialLine& operator=(const SerialLine&) = delete;

    // Sets up the mode's socket. *boundPort is the local port in use (the one the
    // kernel picked when the settings ask for port 0).
    [[nodiscard]] bool Start(const RunningConfig& config, std::int32_t* boundPort,
                             std::string* error);
    void Stop();

    static constexpr std::size_t MaxPeers = 4;

    // The line's settings in force: the stored speed, 8N1, until a client sets others.
    const LineSettings& Line() const { return m_line; }

private:
    struct Telnet
    {
        Telnet(LineSettings& line, std::string signature, std::function<void()> purge,
               std::function<void()> changed);
        TelnetCodec codec;
        ComPortServer comPort;
        ByteRing data;
        ByteRing replies;
    };

    enum class Framing
    {
        Undecided, // a server-mode connection that has not sent two bytes yet
        Raw,
        Telnet,
    };

    struct Peer
    {
        UniqueFd fd;
        std::string out;
        bool connecting = false;
        bool readClosed = false; // the peer sent its end of file; its echo is still going out
        Framing framing = Framing::Raw;
        std::string head; // what an undecided peer sent so far
        std::unique_ptr<Telnet> telnet;
    };

    bool StartListener(std::int32_t* boundPort, std::string* error);
    bool StartUdp(std::int32_t* boundPort, std::string* error);
    void Connect();
    void ScheduleReconnect();
    void OnAccept();
    void OnPeer(Peer* peer, short revents);
    void OnUdp(short revents);
    void Received(Peer* peer, const char* data, std::size_t size);
    void Decode(Peer* peer, const char* data, std::size_t size);
    void Echo(const char* data, std::size_t size);
    bool FlushPeer(Peer* peer);
    void DropPeer(Peer* peer);
    void UpdateEvents();
    [[nodiscard]] bool Congested() const;

    PollLoop& m_loop;
    std::string m_name;
    RunningConfig m_config;
    bool m_running = false;
    UniqueFd m_listener;
    UniqueFd m_udp;
    std::vector<std::unique_ptr<Peer>> m_peers;
    struct UdpOut
    {
        std::string bytes;
        std::uint32_t to;
        std::uint16_t toPort;
    };
    std::deque<UdpOut> m_udpOut;
    PollLoop::TimerId m_reconnectTimer = 0;
    int m_backoffMs = 0;
    LineSettings m_line;
};

} // namespace convsim
