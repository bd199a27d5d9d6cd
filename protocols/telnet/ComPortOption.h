#pragma once

#include "protocols/telnet/LineSettings.h"

#include <cstdint>
#include <span>
#include <vector>

// The vocabulary of the Telnet Com Port Control Option (RFC 2217) that its client (the
// bridge) and its server (the emulated device) share.
namespace comport {

// Client command codes; the server's are the same plus ServerOffset.
enum Command : std::uint8_t
{
    Signature = 0,
    SetBaudRate = 1,
    SetDataSize = 2,
    SetParity = 3,
    SetStopSize = 4,
    SetControl = 5,
    NotifyLineState = 6,
    NotifyModemState = 7,
    FlowControlSuspend = 8,
    FlowControlResume = 9,
    SetLineStateMask = 10,
    SetModemStateMask = 11,
    PurgeData = 12,
    ServerOffset = 100,
};

// SET-CONTROL values for (outbound) flow control.
constexpr std::uint8_t ControlNoFlow = 1;
constexpr std::uint8_t ControlXonXoff = 2;
constexpr std::uint8_t ControlHardware = 3;

// The most one command with a four-byte value takes: IAC SB 44 code, the value with
// every byte doubled, IAC SE.
constexpr std::size_t MaxCommandSize = 4 + 2 * 4 + 2;

// IAC SB COM-PORT-OPTION code value IAC SE, with every 0xFF of value doubled.
[[nodiscard]] std::vector<std::uint8_t> Frame(std::uint8_t code,
                                              std::span<const std::uint8_t> value);
[[nodiscard]] std::vector<std::uint8_t> FrameByte(std::uint8_t code, std::uint8_t value);
// SET-PARITY's value for a parity (NONE 1 to SPACE 5), SET-CONTROL's for a flow control.
[[nodiscard]] std::uint8_t ParityCode(LineSettings::Parity parity);
[[nodiscard]] std::uint8_t FlowCode(LineSettings::Flow flow);

// A four-byte value (a speed) in network order.
[[nodiscard]] std::vector<std::uint8_t> FrameWord(std::uint8_t code, std::uint32_t value);

} // namespace comport
