/*
 * Answers a peer's RFC 2217 commands as a serial port would, for a line whose modem inputs follow
 * its own outputs. Subnegotiation() passes each command to Command(), which changes m_line and
 * answers with the value now in force; control codes go on to Control(), and DTR and RTS changes
 * to SetOutputLine(). Modem state notices pass through NotifyModem(), which applies the peer's
 * mask. With null replies a command still takes effect, but nothing is sent.
 */
#include "platform/convsim/ComPortServer.h"

#include "core/ByteOrder.h"
#include "core/ByteRing.h"
#include "protocols/telnet/ComPortOption.h"

#include <vector>

namespace convsim {
namespace {

using namespace comport;

// NOTIFY-MODEMSTATE's bits.
constexpr std::uint8_t DeltaCts = 0x01, DeltaDsr = 0x02, DeltaDcd = 0x08, Cts = 0x10, Dsr = 0x20,
                       Dcd = 0x80;

constexpr std::uint32_t Speeds[] = {300,   600,   1200,   2400,   4800,   9600,  19200,
                                    38400, 57600, 115200, 230400, 460800, 921600};

void Send(ByteRing* replies, const std::vector<std::uint8_t>& bytes)
{
    if (replies) {
        (void)replies->Append(bytes.data(), bytes.size());
    }
}

// Answers carry the client's command code moved into the server's range: in RFC 2217, SET-DATASIZE
// is 2 and its answer 102.
void AnswerByte(ByteRing* replies, std::uint8_t command, std::uint8_t value)
{
    Send(replies, FrameByte(static_cast<std::uint8_t>(command + ServerOffset), value));
}

} // namespace

// Both functions are called without a check, so neither may be empty.
ComPortServer::ComPortServer(LineSettings& line, std::string signature,
                             std::function<void()> purgeReceived, std::function<void()> changed)
    : m_line(line), m_signature(std::move(signature)), m_purgeReceived(std::move(purgeReceived)),
      m_changed(std::move(changed))
{}

bool ComPortServer::SupportedBaud(std::uint32_t baud)
{
    for (const std::uint32_t speed : Speeds) {
        if (speed == baud) {
            return true;
        }
    }
    return false;
}

void ComPortServer::Subnegotiation(std::uint8_t option, std::span<const std::uint8_t> parameters,
                                   ByteRing* replies)
{
    // The empty case must be dropped here, as the command code is read from the first byte below.
    if (option != TelnetCodec::OptionComPort || parameters.empty()) {
        return;
    }
    Command(parameters[0], parameters.subspan(1), replies);
    // The peer learns the modem state once without asking, after the answer to its first command.
    // A command that already sent a notice, such as a new mask, has set m_modemTold by now.
    if (!m_modemTold) {
        NotifyModem(ModemState(), replies);
    }
}

void ComPortServer::Command(std::uint8_t command, std::span<const std::uint8_t> value,
                            ByteRing* replies)
{
    // Compared at the end, so that m_changed() runs once per command and only when a setting
    // really differs. Break, DTR and RTS are kept outside m_line and do not trigger it.
    const LineSettings before = m_line;
    if (command == SetBaudRate) {
        if (value.size() != 4) {
            return;
        }
        // Big-endian: 00 00 25 80 is 9600. A speed not in the table, including 0, which asks for
        // the current one, changes nothing and is answered with the speed in force.
        const std::uint32_t baud = ReadBe32(value.data());
        if (SupportedBaud(baud)) {
            m_line.baud = baud;
        }
        Send(replies, FrameWord(SetBaudRate + ServerOffset, m_line.baud));
    } else if (command == Signature) {
        // An empty value asks for our signature, sent cut to 40 bytes; a value that is not empty
        // is the peer's own and gets no answer.
        if (value.empty()) {
            Send(replies, Frame(Signature + ServerOffset,
                                {reinterpret_cast<const std::uint8_t*>(m_signature.data()),
                                 std::min<std::size_t>(m_signature.size(), 40)}));
        }
        return;
    } else if (value.size() != 1) {
        return; // every other command carries one byte
    } else if (command == SetDataSize) {
        if (value[0] >= 5 && value[0] <= 8) {
            m_line.dataBits = value[0];
        }
        AnswerByte(replies, command, m_line.dataBits);
    } else if (command == SetParity) {
        // The wire counts parity from 1 and the enum from 0: 3 is stored as 2 and answered as 3
        // again. Other values, such as 0, just read the setting back.
        if (value[0] >= 1 && value[0] <= 5) {
            m_line.parity = static_cast<LineSettings::Parity>(value[0] - 1);
        }
        AnswerByte(replies, command,
                   static_cast<std::uint8_t>(static_cast<int>(m_line.parity) + 1));
    } else if (command == SetStopSize) {
        if (value[0] == 1 || value[0] == 2) {
            m_line.stopBits = value[0];
        }
        AnswerByte(replies, command, m_line.stopBits);
    } else if (command == SetControl) {
        Control(value[0], replies);
    } else if (command == SetLineStateMask) {
        AnswerByte(replies, command, value[0]);
    } else if (command == SetModemStateMask) {
        // Stored before the notice, so the current state is already filtered by the new mask.
        m_modemMask = value[0];
        AnswerByte(replies, command, value[0]);
        NotifyModem(ModemState(), replies);
    } else if (command == PurgeData) {
        if (value[0] < 1 || value[0] > 3) {
            return;
        }
        // 1 purges the receive side, 2 the transmit side and 3 both, so the low bit is set exactly
        // when received data must go.
        if (value[0] & 1) {
            m_purgeReceived();
        }
        AnswerByte(replies, command, value[0]); // the line echoes at once: nothing to transmit
    }
    if (!(m_line == before)) {
        m_changed();
    }
}

// Codes 0 to 3 leave the switch and share the flow control answer at the end; the other known
// codes answer for themselves and return.
void ComPortServer::Control(std::uint8_t value, ByteRing* replies)
{
    switch (value) {
    case 0:
        break; // asks for the flow control in force
    case 1:
        m_line.flow = LineSettings::Flow::None;
        break;
    case 2:
        m_line.flow = LineSettings::Flow::XonXoff;
        break;
    case 3:
        m_line.flow = LineSettings::Flow::Hardware;
        break;
    case 4:
        // State queries are answered with the code that would set that state: 5 for break on, 6
        // for break off.
        AnswerByte(replies, SetControl, m_break ? 5 : 6);
        return;
    case 5:
    case 6:
        m_break = value == 5;
        AnswerByte(replies, SetControl, value);
        return;
    case 7:
        AnswerByte(replies, SetControl, m_dtr ? 8 : 9);
        return;
    case 8:
    case 9:
        SetOutputLine(m_dtr, value == 8, value, replies);
        return;
    case 10:
        AnswerByte(replies, SetControl, m_rts ? 11 : 12);
        return;
    case 11:
    case 12:
        SetOutputLine(m_rts, value == 11, value, replies);
        return;
    case 13:
        AnswerByte(replies, SetControl, m_inboundFlow);
        return;
    case 14:
    case 15:
    case 16:
        // Inbound flow control is remembered for the query, code 13, but is not part of m_line.
        m_inboundFlow = value;
        AnswerByte(replies, SetControl, value);
        return;
    default:
        return; // DCD, DTR and DSR flow control, and codes we do not know: not taken
    }
    AnswerByte(replies, SetControl, FlowCode(m_line.flow));
}

// Wired like a loopback plug: RTS drives CTS, and DTR drives both DSR and DCD. With both outputs
// on the state is 0x10 + 0x20 + 0x80 = 0xB0.
std::uint8_t ComPortServer::ModemState() const
{
    return static_cast<std::uint8_t>((m_rts ? Cts : 0) | (m_dtr ? Dsr | Dcd : 0));
}

void ComPortServer::NotifyModem(std::uint8_t state, ByteRing* replies)
{
    // Set even when the mask leaves nothing to send, so a silenced first notice is not tried again
    // after the next command.
    m_modemTold = true;
    if ((state & m_modemMask) != 0) {
        AnswerByte(replies, NotifyModemState, state & m_modemMask);
    }
}

void ComPortServer::SetOutputLine(bool& line, bool on, std::uint8_t answer, ByteRing* replies)
{
    // line is m_dtr or m_rts, which ModemState() reads, so the old state must be taken before the
    // assignment.
    const std::uint8_t before = ModemState();
    line = on;
    AnswerByte(replies, SetControl, answer);
    const std::uint8_t now = ModemState();
    const std::uint8_t moved = before ^ now;
    // Setting a line to the value it has brings the answer but no notice. If DTR rises while RTS
    // is on, the state goes from 0x10 to 0xB0, the moved bits are 0xA0, and the notice before
    // masking is 0xB0 with the DSR and DCD deltas added: 0xBA.
    if (moved != 0) {
        NotifyModem(static_cast<std::uint8_t>(now | (moved & Cts ? DeltaCts : 0) |
                                              (moved & Dsr ? DeltaDsr : 0) |
                                              (moved & Dcd ? DeltaDcd : 0)),
                    replies);
    }
}

} // namespace convsim
