#pragma once

#include "platform/com2tcp/PeerLog.h"
#include "protocols/telnet/LineSettings.h"
#include "protocols/telnet/TelnetCodec.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

class ByteRing;

// The client side of the Telnet Com Port Control Option (RFC 2217) on one connection,
// once the peer has agreed to it: sends the line settings, then each change, and purges
// on flushes; takes the server's answers and notifications.
//
// What the server sends never touches the serial device: an answer that differs from
// what was asked (a speed it cannot take) is logged, a line-state or modem-state
// notification is logged once per change, and only a signature request is answered, once
// per connection. Malformed, unknown or out-of-range commands are ignored.
class ComPortClient final : public TelnetSubnegotiationHandler
{
public:
    // RFC 2217 PURGE-DATA values: the server's buffer of what its serial line received
    // (on its way to us), of what it is to transmit, or both.
    enum Purge : std::uint8_t
    {
        PurgeReceived = 1,
        PurgeTransmit = 2,
    };

    using Logger = std::function<void(PeerLine kind, const std::string& text)>;

    // log gets what a user may want to see (the settings sent, the peer's signature,
    // notifications, a setting the peer did not take), with its kind.
    explicit ComPortClient(Logger log);

    // A new connection: nothing sent, nothing heard.
    void Reset();

    // The settings the server's line should have; sent at the next Send().
    void Want(const LineSettings& settings);
    // Asks for a purge of the given buffers (Purge bits) at the next Send().
    void RequestPurge(std::uint8_t buffers);

    // Writes the commands still due into out, each whole or not at all; false when some
    // wait for room.
    bool Send(ByteRing& out);

    void Subnegotiation(std::uint8_t option, std::span<const std::uint8_t> parameters,
                        ByteRing* replies) override;

    // The settings last sent (what the report shows as agreed), if any.
    const std::optional<LineSettings>& Sent() const { return m_sent; }

private:
    void Answered(std::uint8_t command, std::span<const std::uint8_t> value);
    void Notified(PeerLine kind, std::uint8_t value, std::optional<std::uint8_t>& last,
                  const char* const (&bitNames)[8]);

    Logger m_log;
    std::optional<LineSettings> m_wanted;
    std::optional<LineSettings> m_sent;
    std::uint8_t m_purges = 0;
    bool m_signatureSent = false;
    std::string m_peerSignature;
    std::optional<std::uint8_t> m_lineState;
    std::optional<std::uint8_t> m_modemState;
    std::optional<bool> m_suspended;
    // The last answer logged for each setting command, so a repeated one is not logged.
    std::optional<std::uint32_t> m_answers[6];
};
