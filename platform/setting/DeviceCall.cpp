#include "platform/setting/DeviceCall.h"

#include "core/GbkText.h"
#include "core/Ipv4Text.h"
#include "core/MonotonicClock.h"
#include "platform/setting/Trace.h"
#include "platform/setting/UdpSocket.h"
#include "platform/setting/setting.h"

#include <algorithm>
#include <optional>

namespace setting {

namespace {

// Used for trace lines only; the "?" covers a value outside the enumeration.
const char* OpcodeName(devproto::Opcode opcode)
{
    switch (opcode) {
    case devproto::Opcode::Discover:
        return "discover";
    case devproto::Opcode::GetSettings:
        return "get-settings";
    case devproto::Opcode::SetSettings:
        return "set-settings";
    case devproto::Opcode::GetPassword:
        return "get-password";
    case devproto::Opcode::SetPassword:
        return "set-password";
    case devproto::Opcode::Reset:
        return "reset";
    }
    return "?";
}

} // namespace

DeviceCall::DeviceCall(std::uint32_t address, std::string macText, devproto::Opcode opcode,
                       std::uint32_t transactionId, std::uint16_t port)
    : m_address(address), m_macText(std::move(macText)), m_opcode(opcode),
      m_transactionId(transactionId), m_port(port)
{}

// When only the MAC text is bad, *address has already been written, so the results count only when
// this returns true.
bool DeviceCall::Target(const DeviceEntry& entry, std::uint32_t* address, std::string* macText,
                        std::string* error)
{
    const std::string_view ip = gbk::FieldText(entry.ipText, sizeof entry.ipText);
    if (!netaddr::ParseIpv4(ip, address)) {
        *error = "ipText is not a dotted IPv4 address; nothing sent";
        return false;
    }
    const std::string_view mac = gbk::FieldText(entry.macText, sizeof entry.macText);
    if (!devproto::IsValidMacText(mac)) {
        *error = "macText is not a MAC text of 1 to 19 printable bytes; nothing sent";
        return false;
    }
    macText->assign(mac);
    return true;
}

DeviceCall::Verdict DeviceCall::Examine(std::string_view datagram, std::string* payload) const
{
    devproto::Message reply;
    // Decode comes first, since the other tests read the fields it fills. A mismatch in any of
    // them makes the datagram foreign rather than an error, so stray or late traffic cannot end
    // the call.
    if (!devproto::Decode(datagram.data(), datagram.size(), &reply) || !reply.reply ||
        reply.opcode != m_opcode || reply.transactionId != m_transactionId ||
        reply.macText != m_macText) {
        return Verdict::NotOurs;
    }
    // A refusal leaves *payload as it was.
    if (reply.status != devproto::Status::Ok) {
        return Verdict::Refused;
    }
    *payload = std::move(reply.payload);
    return Verdict::Accepted;
}

bool DeviceCall::Run(const std::string& requestPayload, int timeoutMs, std::string* replyPayload,
                     std::string* error)
{
    UdpSocket socket;
    // On a connected UDP socket the kernel delivers only datagrams from that address and port, and
    // Send needs no target.
    if (!socket.Open(error) || !socket.Connect(m_address, m_port, error)) {
        return false;
    }
    return Run(socket, requestPayload, timeoutMs, replyPayload, error);
}

bool DeviceCall::Run(DatagramPort& socket, const std::string& requestPayload, int timeoutMs,
                     std::string* replyPayload, std::string* error)
{
    const std::int64_t start = MonotonicMs();
    const std::int64_t deadline = start + timeoutMs;
    devproto::Message request;
    request.opcode = m_opcode;
    request.transactionId = m_transactionId;
    request.macText = m_macText;
    request.payload = requestPayload;
    const std::string datagram = devproto::Encode(request);
    const std::string target = netaddr::FormatIpv4(m_address);

    int tries = 0;
    std::int64_t nextSend = start;
    for (;;) {
        const std::int64_t now = MonotonicMs();
        // The test on tries guarantees one send even with a timeout of 0. It stands before the
        // send, so nothing goes out at the deadline: a timeout of 250 ms sends at about 0, 100 and
        // 200 ms, one of 200 ms only at 0 and 100.
        if (now >= deadline && tries > 0) {
            break;
        }
        if (now >= nextSend) {
            // A lost datagram counts as sent, so false here is a failure that retrying is not
            // expected to cure.
            if (!socket.Send(datagram, error)) {
                return false;
            }
            ++tries;
            // Counted from the actual send, so a delayed loop does not send a burst to catch up.
            nextSend = now + RetransmitIntervalMs;
            settingtrace::Print("%s: try %d to %s:%u, txid %08x", OpcodeName(m_opcode), tries,
                                target.c_str(), m_port, m_transactionId);
        }
        // Waiting ends at the next send or the deadline, whichever is earlier. The same limit
        // bounds the draining below, so a stream of foreign datagrams cannot hold up a
        // retransmission.
        const std::int64_t wakeUp = std::min(nextSend, deadline);
        if (!socket.WaitReadable(wakeUp)) {
            continue;
        }
        // Stays empty when only foreign datagrams came, and the loop then goes on. The first
        // datagram that is ours stops the draining; later ones stay unread.
        std::optional<Verdict> verdict;
        DrainUntil(socket, wakeUp, [&](std::string_view received, std::uint32_t, std::uint16_t) {
            const Verdict v = Examine(received, replyPayload);
            if (v == Verdict::NotOurs) {
                settingtrace::Print("%s: dropped %zu bytes that are not our reply",
                                    OpcodeName(m_opcode), received.size());
                return true;
            }
            verdict = v;
            return false;
        });
        if (verdict == Verdict::Accepted) {
            settingtrace::Print("%s: %s accepted after %d try(s), %lld ms", OpcodeName(m_opcode),
                                target.c_str(), tries,
                                static_cast<long long>(MonotonicMs() - start));
            return true;
        }
        // A refusal is an answer, so the call ends at once instead of trying again.
        if (verdict == Verdict::Refused) {
            *error = "the device refused the request";
            return false;
        }
    }
    *error = "no reply from " + target + " within " + std::to_string(timeoutMs) + " ms (" +
             std::to_string(tries) + " tries)";
    return false;
}

} // namespace setting
