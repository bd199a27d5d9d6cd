#pragma once

#include "protocols/telnet/LineSettings.h"
#include "protocols/telnet/TelnetCodec.h"

#include <cstdint>
#include <functional>
#include <string>

namespace convsim {

// The access-server side of the Telnet Com Port Control Option (RFC 2217) for one
// connection of a device's serial line. The line's settings are the device's, shared by
// all its connections: a client's SET-BAUDRATE, SET-DATASIZE, SET-PARITY, SET-STOPSIZE
// and SET-CONTROL (flow control) change them, each answered with the value in force. A
// speed the device cannot take, or a value out of range, leaves the setting as it was,
// and the answer says so. Modem lines, break and the masks are kept per connection and
// acknowledged; a purge of what the line received drops what still waits for this
// client. Every answer is one sub-negotiation of at most TelnetCodec::MaxAnswerSize
// bytes.
class ComPortServer final : public TelnetSubnegotiationHandler
{
public:
    // line: the device's settings; purgeReceived: drops this connection's pending echo;
    // changed: called after a setting changed.
    ComPortServer(LineSettings& line, std::string signature, std::function<void()> purgeReceived,
                  std::function<void()> changed);

    void Subnegotiation(std::uint8_t option, std::span<const std::uint8_t> parameters,
                        ByteRing* replies) override;

    // The speeds the emulated line takes.
    [[nodiscard]] static bool SupportedBaud(std::uint32_t baud);

private:
    void Command(std::uint8_t command, std::span<const std::uint8_t> value, ByteRing* replies);
    void Control(std::uint8_t value, ByteRing* replies);
    // The line ends in a loopback plug of three wires: TXD to RXD (the echo), RTS to CTS,
    // and DTR to DSR and DCD; RI is not wired. So the modem state follows the client's DTR
    // and RTS, and NOTIFY-MODEMSTATE tells it (ANDed with the client's mask, 255 at first,
    // and only when not zero, as RFC 2217 has it): once after the client's first command
    // (the lines as the session finds them), after a SET-MODEMSTATE-MASK, and after a DTR
    // or RTS change that moves a line, with the delta bits. A notification follows its
    // command's answer, both within TelnetCodec::MaxAnswerSize bytes.
    //
    // CTS, DSR and DCD as the plug makes them of RTS and DTR.
    [[nodiscard]] std::uint8_t ModemState() const;
    // NOTIFY-MODEMSTATE with state ANDed with the mask, unless that is zero.
    void NotifyModem(std::uint8_t state, ByteRing* replies);
    // DTR or RTS set: the changed lines told with their delta bits.
    void SetOutputLine(bool& line, bool on, std::uint8_t answer, ByteRing* replies);

    LineSettings& m_line;
    std::string m_signature;
    std::function<void()> m_purgeReceived;
    std::function<void()> m_changed;
    bool m_break = false;
    bool m_dtr = true;
    bool m_rts = true;
    std::uint8_t m_inboundFlow = 14; // none
    std::uint8_t m_modemMask = 0xFF;
    bool m_modemTold = false; // this session has heard the lines
};

} // namespace convsim
