/*
 * Encodes Com Port Option commands as Telnet subnegotiations, and line settings as the values they
 * carry. FrameByte and FrameWord lay out a value and pass it to Frame, which adds the escaping and
 * the markers.
 */
#include "protocols/telnet/ComPortOption.h"

#include "core/ByteOrder.h"
#include "protocols/telnet/TelnetCodec.h"

namespace comport {

std::vector<std::uint8_t> Frame(std::uint8_t code, std::span<const std::uint8_t> value)
{
    std::vector<std::uint8_t> bytes{TelnetCodec::Iac, TelnetCodec::Sb, TelnetCodec::OptionComPort,
                                    code};
    for (const std::uint8_t byte : value) {
        bytes.push_back(byte);
        // A single 0xFF would be read as the start of a Telnet command. FrameWord's value 255 thus
        // travels as 00 00 00 FF FF.
        if (byte == TelnetCodec::Iac) {
            bytes.push_back(byte);
        }
    }
    bytes.push_back(TelnetCodec::Iac);
    bytes.push_back(TelnetCodec::Se);
    return bytes;
}

std::uint8_t ParityCode(LineSettings::Parity parity)
{
    // Depends on the enumerators' numeric values, so reordering LineSettings::Parity changes what
    // is sent.
    return static_cast<std::uint8_t>(static_cast<int>(parity) + 1);
}

std::uint8_t FlowCode(LineSettings::Flow flow)
{
    switch (flow) {
    case LineSettings::Flow::XonXoff:
        return ControlXonXoff;
    case LineSettings::Flow::Hardware:
        return ControlHardware;
    case LineSettings::Flow::None:
        break;
    }
    return ControlNoFlow;
}

std::vector<std::uint8_t> FrameByte(std::uint8_t code, std::uint8_t value)
{
    return Frame(code, {&value, 1});
}

std::vector<std::uint8_t> FrameWord(std::uint8_t code, std::uint32_t value)
{
    std::uint8_t word[4];
    WriteBe32(word, value);
    return Frame(code, word);
}

} // namespace comport
