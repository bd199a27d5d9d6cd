#include "platform/setting/DeviceSearch.h"

#include "core/MonotonicClock.h"
#include "platform/setting/RangeSweep.h"
#include "platform/setting/Trace.h"
#include "platform/setting/UdpSocket.h"
#include "platform/setting/protocol/DeviceProtocol.h"
#include "platform/setting/protocol/Ipv4Text.h"
#include "platform/setting/setting.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace setting {

namespace {

constexpr int Rounds = 3;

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
    if (targets.ranges.empty()) {
        return timeoutMs;
    }
    // The last addresses of the sweep get half the timeout to answer.
    return std::max<std::int64_t>(timeoutMs,
                                  RangeSweep::DurationMs(targets.SweepSize()) + timeoutMs / 2);
}

bool DeviceSearch::Run(const SearchTargets& targets, int timeoutMs, std::string* error)
{
    UdpSocket socket;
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
    const std::int64_t searchMs = SearchTimeMs(targets, timeoutMs);
    m_plannedMs = searchMs;
    std::int64_t deadline = start + searchMs;
    std::int64_t nextTick = start + TickMs;
    devproto::Message request;
    request.opcode = devproto::Opcode::Discover;
    request.transactionId = m_transactionId;
    const std::string datagram = devproto::Encode(request);
    settingtrace::Print(
        "FindConverter: search of %zu address(es) and %zu swept at %d a second, "
        "timeout %d ms%s",
        targets.addresses.size(), targets.SweepSize(), RangeSweep::RatePerSecond, timeoutMs,
        searchMs > timeoutMs
            ? (" extended to " + std::to_string(searchMs) + " ms for the sweep").c_str()
            : "");

    const int roundInterval = timeoutMs / (2 * (Rounds - 1));
    const int rounds = targets.addresses.empty() ? 0 : roundInterval > 0 ? Rounds : 1;
    int roundsSent = 0;
    std::int64_t nextRound = start;
    RangeSweep sweep(targets.ranges, start);
    // A sweep that fits in the timeout goes out again with the rounds, while it still ends
    // in time; one that does not fit goes out once.
    const std::int64_t sweepMs = RangeSweep::DurationMs(targets.SweepSize());
    int sweeps = 1;
    const auto nextSweep = [&] { return start + std::int64_t{sweeps} * roundInterval; };
    const auto sweepAgain = [&] {
        return sweep.Done() && !targets.ranges.empty() && sweeps < Rounds && roundInterval > 0 &&
               nextSweep() + sweepMs + timeoutMs / 2 <= start + timeoutMs;
    };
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
        if (roundsSent < rounds && now >= nextRound) {
            for (const std::uint32_t target : targets.addresses) {
                if (!send(target)) {
                    return false;
                }
            }
            ++roundsSent;
            nextRound += roundInterval;
            settingtrace::Print("FindConverter: round %d sent to %zu address(es), port %u, "
                                "txid %08x, receive buffer %d bytes",
                                roundsSent, targets.addresses.size(), m_port, m_transactionId,
                                m_receiveBuffer);
        }
        if (sweepAgain() && now >= nextSweep()) {
            sweep.Restart();
            ++sweeps;
            settingtrace::Print("FindConverter: sweep %d of %zu address(es)", sweeps,
                                targets.SweepSize());
        }
        if (!sweep.SendDue(now, send)) {
            return false;
        }
        std::int64_t wakeUp = std::min(nextTick, deadline);
        if (roundsSent < rounds) {
            wakeUp = std::min(wakeUp, nextRound);
        }
        if (!sweep.Done()) {
            wakeUp = std::min(wakeUp, sweep.NextDueMs());
        } else if (sweepAgain()) {
            wakeUp = std::min(wakeUp, nextSweep());
        }
        if (socket.WaitReadable(wakeUp)) {
            DrainUntil(socket, wakeUp,
                       [this](std::string_view received, std::uint32_t from, std::uint16_t port) {
                           Accept(received, from, port);
                           return !m_ended;
                       });
        }
        // A sweep slowed by a busy machine still ends, and its last addresses still get
        // half the timeout to answer.
        if (!sweep.Done()) {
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
