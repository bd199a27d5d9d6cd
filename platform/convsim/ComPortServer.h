#pragma once

#include "core/LineSettings.h"
#include "core/TelnetCodec.h"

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
    void Control(std::uint8_t value, ByteRing* replies);

    LineSettings& m_line;
    std::string m_signature;
    std::function<void()> m_purgeReceived;
    std::function<void()> m_changed;
    bool m_break = false;
    bool m_dtr = true;
    bool m_rts = true;
    std::uint8_t m_inboundFlow = 14; // none
};

} // namespace convsim
