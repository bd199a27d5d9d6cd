#pragma once

#include "core/ByteRing.h"
#include "core/UniqueFd.h"
#include "platform/com2tcp/BridgeOptions.h"
#include "platform/com2tcp/ComPortClient.h"
#include "platform/com2tcp/DeviceLock.h"
#include "platform/com2tcp/DirectPath.h"
#include "platform/com2tcp/LineWatch.h"
#include "platform/com2tcp/LinkReport.h"
#include "platform/com2tcp/SerialDevice.h"
#include "platform/com2tcp/TcpConnector.h"
#include "platform/com2tcp/TcpListener.h"
#include "platform/com2tcp/TerminationSignals.h"
#include "platform/com2tcp/WatchSet.h"
#include "protocols/telnet/TelnetCodec.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Moves bytes between the serial device and one TCP connection at a time, in a single
// loop over a kept epoll set (WatchSet). Each direction has its own ring; a side is read
// only while the ring that its bytes go to has room, and written only while its ring has
// bytes, so a slow side holds back its own source (nothing is dropped) and never the
// other direction.
//
// On a pair's peer end the bridge takes the application end's pty master from the pair
// daemon and relays it itself (DirectPath), unless told not to; the device then stays open
// for the pair's sake and is read only for what it held when the master was taken.
//
// What happens to the link is told through LinkReport: report lines for the starter,
// readable lines on standard error (what the RFC 2217 peer said goes to standard error).
class Bridge
{
public:
    explicit Bridge(BridgeOptions options);

    // Runs until SIGTERM, SIGINT or SIGHUP (true) or until the device cannot be opened
    // or goes away, or the port cannot be listened on (false, the reason reported).
    [[nodiscard]] bool Run();

private:
    enum class Network
    {
        Listening,  // server mode, no client
        Waiting,    // client mode, until the next attempt is due
        Connecting, // client mode, connect() in progress
        Connected,
    };

    bool Start(std::string* error);
    // One wait and what it reported; false when the loop must end (see m_finished).
    bool Step(std::string* error);

    int NetworkFd() const;
    short NetworkEvents() const;
    short SerialEvents() const;
    bool SerialReadable() const;
    bool NetworkReadable() const;
    int WaitTimeoutMs() const;

    // The device, or the application end's master on the direct path.
    int DeviceFd() const;
    void TakeDirectPath();
    // The daemon ended the hold: the device is the way again.
    void LeaveDirectPath();
    // A clean end on the direct path: what was read goes out, what could not be written
    // goes back to the daemon.
    void EndDirectPath();
    // Reads into parts from what the direct path handed over, the master (without its
    // packet header) or the device; as read(), -1 with EAGAIN when only a status came.
    ssize_t ReadDevice(iovec* parts, int count);
    // A status byte of the master: the application flushed or its flow changed.
    void ApplicationStatus(std::uint8_t status);
    // The application's line read through the master, and acted on when it changed.
    void ReadDirectLine(LineSettings& settings) const;
    void CompareDirectLine();
    // Before the bytes just read from the device go on: their settings go first.
    void FollowLineBeforeData();
    void ReadStatus();

    // One read of the device, sent at once unless the socket is full (then it waits in
    // the ring, with what the socket could not take, for the socket to drain).
    bool ReadSerial(std::string* error);
    // One read into the ring towards the network; as read().
    ssize_t ReadSerialOnce();
    bool WriteSerial(std::string* error);
    void ReadNetwork();
    void WriteNetwork();
    void DecodePending();

    void HandleNetwork(short revents);
    // Server mode, one client served: the listener while more may be held, else -1.
    int WaitingFd() const;
    void HoldWaiting();
    // RFC 2217: settings and purges to the peer once it agreed, and when the line changes.
    void PumpComPort();
    // The notice folder woke the bridge.
    void LineNoticed();
    void LineChanged();
    void ApplyNotice(const LineNotice& now);
    LineSettings CurrentSettings() const;
    void BeginConnect();
    void Connected(UniqueFd connection);
    // host:port of the client's peer.
    std::string PeerText() const;
    void Drop(const std::string& reason);
    void RetryLater(const std::string& reason);

    BridgeOptions m_options;
    BridgeLock m_lock; // held for the bridge's whole life
    SerialDevice m_serial;
    DirectPath m_direct;
    std::string m_handedOver; // toward the network, read before the master
    std::size_t m_handedOverPos = 0;
    TerminationSignals m_signals;
    WatchSet m_watch;
    TcpListener m_listener;
    TcpConnector m_connector;
    UniqueFd m_connection;
    Network m_network = Network::Waiting;
    bool m_finished = false;

    ByteRing m_toNetwork;
    ByteRing m_toSerial;
    TelnetCodec m_codec;
    ComPortClient m_comPort;
    bool m_comPortAgreed = false;
    std::optional<LineSettings> m_reportedSettings; // the last settings the report told
    LineWatch m_lineWatch;
    std::optional<LineNotice> m_notice; // the pair daemon's, as last read
    // Telnet only: bytes read from the peer that wait for room for their answers.
    std::vector<std::uint8_t> m_received;
    std::size_t m_receivedPos = 0;
    std::size_t m_receivedEnd = 0;

    std::int64_t m_deadlineMs = 0; // next attempt (Waiting) or give-up time (Connecting)
    int m_backoffMs;
    LinkReport m_report;
};
