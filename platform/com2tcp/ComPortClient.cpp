/*
 * Keeps the serial settings of a telnet peer in step with the ones wanted here. Want and
 * RequestPurge only note what is due; Send works out the difference between m_wanted and m_sent,
 * writes it into the ring and then adds a pending purge. Subnegotiation handles the other
 * direction: it sorts the peer's commands and passes setting answers to Answered and state notices
 * to Notified. Both compare with the last value heard, so a repeat is not logged.
 */
#include "platform/com2tcp/ComPortClient.h"

#include "core/ByteOrder.h"
#include "core/ByteRing.h"
#include "core/Version.h"
#include "protocols/telnet/ComPortOption.h"

#include <vector>

namespace {

using namespace comport;

// The index is the bit number, which Notified relies on: entry 4 names bit 4 (0x10), a break.
constexpr const char* LineStateBits[8] = {
    "data ready", "overrun error",          "parity error",         "framing error",
    "break",      "holding register empty", "shift register empty", "timeout",
};
constexpr const char* ModemStateBits[8] = {
    "delta CTS", "delta DSR", "ring ended", "delta CD", "CTS", "DSR", "ring", "CD",
};

// The value a setting command carries for settings, as a number.
std::uint32_t Requested(std::uint8_t command, const LineSettings& settings)
{
    // The default branch serves SetControl. Any other code would end there too, so callers pass
    // only the five setting commands.
    switch (command) {
    case SetBaudRate:
        return settings.baud;
    case SetDataSize:
        return settings.dataBits;
    case SetParity:
        return ParityCode(settings.parity);
    case SetStopSize:
        return settings.stopBits;
    default:
        return FlowCode(settings.flow);
    }
}

// A speed such as 115200 does not fit a byte, so it travels as four; the other settings take one.
// Answered expects the same sizes back.
std::vector<std::uint8_t> Encoded(std::uint8_t command, std::uint32_t value)
{
    return command == SetBaudRate ? FrameWord(command, value)
                                  : FrameByte(command, static_cast<std::uint8_t>(value));
}

// Indexed directly by the command code, 1 to 5, with slot 0 as filler. There is no range check, so
// the caller has to filter the code first, as the switch in Subnegotiation does.
const char* SettingName(std::uint8_t command)
{
    static constexpr const char* Names[] = {"",       "speed",     "data size",
                                            "parity", "stop size", "flow control"};
    return Names[command];
}

// Printable ASCII of a peer's text, at most 64 characters.
std::string Printable(std::span<const std::uint8_t> text)
{
    std::string out;
    for (const std::uint8_t c : text) {
        if (out.size() == 64) {
            break;
        }
        // Bytes outside 0x20 to 0x7e become '?', so a newline sent by the peer cannot split a log
        // line.
        out.push_back(c >= 0x20 && c < 0x7f ? static_cast<char>(c) : '?');
    }
    return out;
}

} // namespace

ComPortClient::ComPortClient(Logger log) : m_log(std::move(log)) {}

void ComPortClient::Reset()
{
    // With m_sent empty the next Send frames all five settings instead of only the changed ones.
    // m_wanted is kept, so a new connection gets them without another call to Want.
    m_sent.reset();
    m_purges = 0;
    m_signatureSent = false;
    m_peerSignature.clear();
    m_lineState.reset();
    m_modemState.reset();
    m_suspended.reset();
    for (auto& answer : m_answers) {
        answer.reset();
    }
}

void ComPortClient::Want(const LineSettings& settings)
{
    m_wanted = settings;
}

void ComPortClient::RequestPurge(std::uint8_t buffers)
{
    // Requests add up until Send: one for received and one for transmit give 1 | 2 = 3 and go out
    // as a single command. Other bits are dropped.
    m_purges |= buffers & (PurgeReceived | PurgeTransmit);
}

bool ComPortClient::Send(ByteRing& out)
{
    // Only the state at the time of the call counts: a speed that goes from 9600 to 19200 and back
    // between two calls sends nothing.
    if (m_wanted && m_wanted != m_sent) {
        // All changed settings go together or wait together for room.
        std::vector<std::uint8_t> bytes;
        for (std::uint8_t command = SetBaudRate; command <= SetControl; ++command) {
            const std::uint32_t value = Requested(command, *m_wanted);
            // If just the speed changed, only SetBaudRate is framed.
            if (!m_sent || Requested(command, *m_sent) != value) {
                const std::vector<std::uint8_t> one = Encoded(command, value);
                bytes.insert(bytes.end(), one.begin(), one.end());
            }
        }
        // m_sent stays as it was when room is short, so the next call works out the difference
        // again from whatever is wanted by then. A pending purge waits behind the settings.
        if (out.Free() < bytes.size()) {
            return false;
        }
        (void)out.Append(bytes.data(), bytes.size());
        m_sent = m_wanted;
        m_log(PeerLine::LineSettings, "line settings sent: " + m_sent->Describe());
    }
    if (m_purges != 0) {
        // Tests for the largest command instead of the framed size. Settings written above stay
        // sent even when the purge has to wait.
        if (out.Free() < MaxCommandSize) {
            return false;
        }
        const std::uint8_t which = m_purges == (PurgeReceived | PurgeTransmit) ? 3 : m_purges;
        const std::vector<std::uint8_t> bytes = FrameByte(PurgeData, which);
        (void)out.Append(bytes.data(), bytes.size());
        m_purges = 0;
    }
    return true;
}

void ComPortClient::Subnegotiation(std::uint8_t option, std::span<const std::uint8_t> parameters,
                                   ByteRing* replies)
{
    // RFC 2217 numbers the server's commands 100 above the client's: the answer to a speed request
    // arrives as 101 and becomes 1 again below. The test for empty has to come before
    // parameters[0] is read.
    if (option != TelnetCodec::OptionComPort || parameters.empty() ||
        parameters[0] < ServerOffset) {
        return; // not an access server's command
    }
    const std::uint8_t command = parameters[0] - ServerOffset;
    const std::span<const std::uint8_t> value = parameters.subspan(1);
    switch (command) {
    case Signature:
        if (value.empty()) {
            // A request for ours: answered once per connection, so a peer that repeats it
            // gets no more than one answer.
            if (replies && !m_signatureSent) {
                const std::string text = std::string("PELRIN com2tcp ") + pelrin::Version;
                const std::vector<std::uint8_t> bytes =
                    Frame(Signature, {reinterpret_cast<const std::uint8_t*>(text.data()),
                                      std::min(text.size(), std::size_t{40})});
                (void)replies->Append(bytes.data(), bytes.size());
                m_signatureSent = true;
            }
        } else if (const std::string text = Printable(value); text != m_peerSignature) {
            m_peerSignature = text;
            m_log(PeerLine::Signature, "peer signature: " + text);
        }
        break;
    case SetBaudRate:
    case SetDataSize:
    case SetParity:
    case SetStopSize:
    case SetControl:
        Answered(command, value);
        break;
    case NotifyLineState:
        // A state notice is exactly one byte; one of any other length is dropped.
        if (value.size() == 1) {
            Notified(PeerLine::LineState, value[0], m_lineState, LineStateBits);
        }
        break;
    case NotifyModemState:
        if (value.size() == 1) {
            Notified(PeerLine::ModemState, value[0], m_modemState, ModemStateBits);
        }
        break;
    case FlowControlSuspend:
    case FlowControlResume:
        // TCP's own window already holds us back while the peer cannot take more, so the
        // data keeps flowing; the request is only logged, once per change.
        if (value.empty() && m_suspended != (command == FlowControlSuspend)) {
            // An empty optional differs from both true and false, so the first request on a
            // connection is logged even if it is a resume.
            m_suspended = command == FlowControlSuspend;
            m_log(PeerLine::FlowControl,
                  *m_suspended ? "peer asks to suspend sending" : "peer asks to resume sending");
        }
        break;
    default:
        break; // mask and purge acknowledgements, and codes we do not know
    }
}

void ComPortClient::Answered(std::uint8_t command, std::span<const std::uint8_t> value)
{
    const std::size_t size = command == SetBaudRate ? 4 : 1;
    // Before any settings were sent there is nothing to compare an answer with.
    if (value.size() != size || !m_sent) {
        return;
    }
    const std::uint32_t answer = size == 4 ? ReadBe32(value.data()) : value[0];
    const std::uint32_t asked = Requested(command, *m_sent);
    // Matching answers are stored too, so that a later refusal counts as new. Asked for 115200, a
    // peer answering 57600 is logged once and its repeats are not; after an answer of 115200,
    // another 57600 is logged again.
    if (answer == asked || answer == 0 || m_answers[command] == answer) {
        m_answers[command] = answer;
        return;
    }
    // In the control command's value space only the flow-control answers are ours.
    if (command == SetControl && answer > ControlHardware) {
        // Returns without storing, so the last flow-control answer stays the one that repeats are
        // measured against.
        return;
    }
    m_answers[command] = answer;
    m_log(PeerLine::Answer, std::string("peer keeps ") + SettingName(command) + " " +
                                std::to_string(answer) + " (asked for " + std::to_string(asked) +
                                ")");
}

void ComPortClient::Notified(PeerLine kind, std::uint8_t value, std::optional<std::uint8_t>& last,
                             const char* const (&bitNames)[8])
{
    // An empty last equals no value, so the first notice is logged even when it is 0, which reads
    // as "none".
    if (last == value) {
        return;
    }
    last = value;
    std::string names;
    // Highest bit first: a modem state of 0xB0 has bits 7, 5 and 4 set and reads "CD, DSR, CTS".
    for (int bit = 7; bit >= 0; --bit) {
        if (value & (1u << bit)) {
            names += (names.empty() ? "" : ", ") + std::string(bitNames[bit]);
        }
    }
    const char* what = kind == PeerLine::LineState ? "line state" : "modem state";
    m_log(kind, std::string(what) + ": " + (names.empty() ? "none" : names));
}
