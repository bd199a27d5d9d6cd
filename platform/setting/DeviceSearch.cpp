#include "platform/setting/DeviceSearch.h"

#include "core/Ipv4Text.h"
#include "core/MonotonicClock.h"
#include "platform/setting/RangeSweep.h"
#include "platform/setting/SendPacer.h"
#include "platform/setting/Trace.h"
#include "platform/setting/UdpSocket.h"
#include "platform/setting/setting.h"
#include "protocols/device/DeviceProtocol.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace setting {

namespace {

// Rounds go out every timeout / RoundSpacing, the last at 7/10 of the timeout: a device
// whose request or answer was lost gets seven more chances (at 30 % loss each way, all
// eight fail for 1 device in 200), and the last round's answers keep 3/10 of the timeout
// to arrive.
constexpr int RoundSpacing = 10;
constexpr int Rounds = 8;

} // namespace

DeviceSearch::DeviceSearch(Report report, std::uint32_t transactionId, std::uint16_t port)
    : m_report(std::move(report)), m_transactionId(transactionId), m_port(port)
{}

DeviceSearch::Report DeviceSearch::IntoTable(DeviceEntry* entries, int capacity)
{
    return [entries, capacity, filled = 0](const DeviceEntry* entry, const DeviceSearch&) mutable {
        if (entry && filled < capacity) {
            entries[filled++] = *entry;
        }
        return filled < capacity;
    };
}

std::int64_t DeviceSearch::ElapsedMs() const
{
    return MonotonicMs() - m_startMs;
}

bool DeviceSearch::Accept(std::string_view datagram, std::uint32_t fromAddress,
                          std::uint16_t fromPort)
{
    devproto::Message reply;
    std::string reason;
    if (fromPort != m_port) {
        reason = "not from the protocol port";
    } else if (!devproto::Decode(datagram.data(), datagram.size(), &reply, &reason)) {
        // reason set by Decode
    } else if (!reply.reply || reply.opcode != devproto::Opcode::Discover ||
               reply.status != devproto::Status::Ok) {
        reason = "not a discovery reply";
    } else if (reply.transactionId != m_transactionId) {
        reason = "another search's transaction id";
    }
    if (!reason.empty()) {
        ++m_dropped;
        settingtrace::Print("FindConverter: dropped %zu bytes from %s:%u: %s", datagram.size(),
                            netaddr::FormatIpv4(fromAddress).c_str(), fromPort, reason.c_str());
        return false;
    }
    // Later passes need not ask this address again.
    m_answered.insert(fromAddress);
    if (m_ended || !m_seen.insert(reply.macText).second) {
        ++m_duplicates;
        return false;
    }
    DeviceEntry entry{};
    std::memcpy(entry.macText, reply.macText.data(), reply.macText.size());
    // The address the device answered from is where it is reached.
    const std::string ip = netaddr::FormatIpv4(fromAddress);
    std::memcpy(entry.ipText, ip.data(), ip.size());
    entry.typeWord = devproto::DiscoveryTypeWord(reply.payload);
    ++m_found;
    m_ended = !m_report(&entry, *this);
    return true;
}

std::int64_t DeviceSearch::SearchTimeMs(const SearchTargets& targets, int timeoutMs)
{
    // The last addresses of the first pass get half the timeout to answer.
    const std::size_t firstPass = targets.addresses.size() + targets.SweepSize();
    return std::max<std::int64_t>(timeoutMs, SendPacer::DurationMs(firstPass) + timeoutMs / 2);
}

bool DeviceSearch::Run(const SearchTargets& targets, int timeoutMs, std::string* error)
{
    UdpSocket socket;
    // Without broadcast enabled, the kernel refuses sends to a broadcast address.
    if (!socket.Open(error) || !socket.EnableBroadcast(error)) {
        return false;
    }
    m_receiveBuffer = socket.GrowReceiveBuffer(WantedReceiveBuffer);
    return Run(socket, targets, timeoutMs, error);
}

bool DeviceSearch::Run(DatagramPort& socket, const SearchTargets& targets, int timeoutMs,
                       std::string* error)
{
    const std::int64_t start = MonotonicMs();
    m_startMs = start;
    m_plannedMs = SearchTimeMs(targets, timeoutMs);
    std::int64_t deadline = start + m_plannedMs;
    std::int64_t nextTick = start + TickMs;
    devproto::Message request;
    request.opcode = devproto::Opcode::Discover;
    request.transactionId = m_transactionId;
    const std::string datagram = devproto::Encode(request);
    settingtrace::Print(
        "FindConverter: search of %zu address(es) and %zu swept at %d a second, "
        "timeout %d ms%s",
        targets.addresses.size(), targets.SweepSize(), SendPacer::RatePerSecond, timeoutMs,
        m_plannedMs > timeoutMs
            ? (" extended to " + std::to_string(m_plannedMs) + " ms for the sweep").c_str()
            : "");

    const int interval = timeoutMs / RoundSpacing;
    const int rounds = interval > 0 ? Rounds : 1;
    const std::int64_t lastRound = start + std::int64_t{rounds - 1} * interval;
    const auto roundDue = [&](int round) { return start + std::int64_t{round} * interval; };
    std::vector<AddressRange> addresses;
    for (const std::uint32_t address : targets.addresses) {
        addresses.push_back({address, address});
    }
    SendPacer pacer(start);
    RangeSweep roundPass(addresses);
    RangeSweep sweep(targets.ranges);
    int roundsBegun = 1;
    int sweeps = 1;
    const auto answered = [this](std::uint32_t address) { return m_answered.count(address) > 0; };
    const auto send = [&](std::uint32_t target) {
        return socket.SendTo(target, m_port, datagram, error);
    };
    while (!m_ended) {
        const std::int64_t now = MonotonicMs();
        if (now >= nextTick) {
            nextTick = now + TickMs;
            if (!m_report(nullptr, *this)) {
                m_ended = true;
                break;
            }
        }
        if (roundsBegun < rounds && now >= roundDue(roundsBegun)) {
            ++roundsBegun;
            // A round that finds the last one still going out (thousands of addresses)
            // is left out: the pace holds.
            if (roundPass.Done()) {
                roundPass.Restart();
            }
            // The ranges go out again while a whole pass, without the addresses that
            // answered, still ends by the last round.
            const std::size_t lastPass = sweep.SentThisPass();
            if (sweep.Done() && !targets.ranges.empty() &&
                now + SendPacer::DurationMs(lastPass) <= lastRound) {
                sweep.Restart();
                ++sweeps;
                settingtrace::Print("FindConverter: sweep %d of at most %zu address(es)", sweeps,
                                    lastPass);
            }
        }
        pacer.Refill(now);
        const bool roundWasGoing = !roundPass.Done();
        // The rounds go first, the sweep takes the turns they leave.
        if (!roundPass.SendDue(pacer, answered, send) || !sweep.SendDue(pacer, answered, send)) {
            return false;
        }
        if (roundWasGoing && roundPass.Done()) {
            settingtrace::Print("FindConverter: round %d sent to %zu address(es), port %u, "
                                "txid %08x, receive buffer %d bytes",
                                roundsBegun, roundPass.SentThisPass(), m_port, m_transactionId,
                                m_receiveBuffer);
        }
        std::int64_t wakeUp = std::min(nextTick, deadline);
        if (roundsBegun < rounds) {
            wakeUp = std::min(wakeUp, roundDue(roundsBegun));
        }
        if (!roundPass.Done() || !sweep.Done()) {
            wakeUp = std::min(wakeUp, pacer.NextDueMs());
        }
        if (socket.WaitReadable(wakeUp)) {
            DrainUntil(socket, wakeUp,
                       [this](std::string_view received, std::uint32_t from, std::uint16_t port) {
                           Accept(received, from, port);
                           return !m_ended;
                       });
        }
        // A pass slowed by a busy machine still ends, and its last addresses still get
        // half the timeout to answer.
        if (!sweep.Done() || !roundPass.Done()) {
            deadline = std::max(deadline, MonotonicMs() + timeoutMs / 2);
            m_plannedMs = deadline - start;
        } else if (MonotonicMs() >= deadline) {
            break;
        }
    }
    settingtrace::Print("FindConverter: %d device(s), %d duplicate(s), %d dropped, %lld ms",
                        m_found, m_duplicates, m_dropped,
                        static_cast<long long>(MonotonicMs() - start));
    return true;
}

} // namespace setting
