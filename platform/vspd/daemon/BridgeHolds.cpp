#include "platform/vspd/daemon/BridgeHolds.h"

#include "core/FdPassing.h"
#include "platform/vspd/daemon/DaemonLog.h"
#include "platform/vspd/daemon/PairBus.h"
#include "platform/vspd/vspdctl.h"
#include "protocols/pair/ControlProtocol.h"
#include "protocols/pair/HoldProtocol.h"

#include <algorithm>
#include <cerrno>
#include <string_view>
#include <sys/socket.h>

namespace vspd {

void BridgeHolds::Take(UniqueFd connection, const std::string& peerName)
{
    const std::uint64_t id = m_nextHold++;
    Hold& hold = m_holds[id];
    hold.connection = std::move(connection);
    m_loop.Watch(hold.connection.Get(), POLLIN, [this, id](short revents) { Serve(id, revents); });
    VirtualPair::Handover handover;
    std::string message;
    const std::uint32_t code = m_bus.HandOver(peerName, handover, &message);
    const std::string head =
        HandOverLine(handover.towardBridge.size(), handover.towardApplication.size());
    if (code != VSPD_OK) {
        hold.output = ErrorReply(code, message);
    } else if (!SendWithDescriptor(hold.connection.Get(), head, handover.master)) {
        // A fresh connection takes a short line at once; the caller has gone.
        m_bus.TakeBack(peerName, handover.towardApplication, handover.towardBridge);
        hold.ended = true;
    } else {
        hold.peer = peerName;
        hold.towardBridge = handover.towardBridge.size();
        hold.output = std::move(handover.towardBridge) + handover.towardApplication;
    }
    if (!hold.ended) {
        Flush(hold);
    }
    Settle(m_holds.find(id));
}

void BridgeHolds::End(const std::string& peerName)
{
    for (auto it = m_holds.begin(); it != m_holds.end();) {
        if (it->second.peer == peerName) {
            m_loop.Unwatch(it->second.connection.Get());
            it = m_holds.erase(it);
        } else {
            ++it;
        }
    }
}

void BridgeHolds::Close()
{
    for (const auto& [id, hold] : m_holds) {
        m_loop.Unwatch(hold.connection.Get());
    }
    m_holds.clear();
}

void BridgeHolds::Serve(std::uint64_t id, short revents)
{
    const auto it = m_holds.find(id);
    if (it == m_holds.end()) {
        return;
    }
    Hold& hold = it->second;
    if (revents & POLLOUT) {
        Flush(hold);
    }
    char buffer[16384];
    while (!hold.ended && (revents & (POLLIN | POLLHUP | POLLERR))) {
        const ssize_t n = recv(hold.connection.Get(), buffer, sizeof buffer, MSG_DONTWAIT);
        if (n > 0) {
            // More than a bridge can give back is not a bridge's message: it is dropped
            // whole at the end.
            if (hold.input.size() <= MaxBackMessage) {
                hold.input.append(buffer, static_cast<std::size_t>(n));
            }
        } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
            hold.ended = true; // the bridge let go, or died
        } else if (errno == EAGAIN) {
            break;
        }
    }
    Settle(it);
}

void BridgeHolds::Settle(std::map<std::uint64_t, Hold>::iterator it)
{
    Hold& hold = it->second;
    if (hold.ended) {
        if (!hold.peer.empty()) {
            Finish(hold);
        }
        m_loop.Unwatch(hold.connection.Get());
        m_holds.erase(it);
        return;
    }
    const bool writing = hold.sent < hold.output.size();
    m_loop.Change(hold.connection.Get(), static_cast<short>(writing ? POLLIN | POLLOUT : POLLIN));
}

void BridgeHolds::Flush(Hold& hold)
{
    while (hold.sent < hold.output.size()) {
        const ssize_t n = send(hold.connection.Get(), hold.output.data() + hold.sent,
                               hold.output.size() - hold.sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            hold.sent += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && errno == EAGAIN) {
            return;
        }
        hold.ended = true;
        return;
    }
    if (hold.peer.empty()) {
        hold.ended = true; // a refusal: answered
    }
}

void BridgeHolds::Finish(Hold& hold)
{
    // Bytes the bridge never received are the pair's again; the ones toward the
    // application come before what the bridge gives back, which it read later.
    const std::string_view output = hold.output;
    const std::size_t bridgeSent = std::min(hold.sent, hold.towardBridge);
    std::string towardApplication(output.substr(std::max(hold.sent, hold.towardBridge)));
    std::string towardBridge(output.substr(bridgeSent, hold.towardBridge - bridgeSent));
    GivenBack given;
    if (ParseBack(hold.input, given)) {
        towardApplication.append(given.towardApplication);
        towardBridge.insert(0, given.towardBridge); // a bridge gives back only what it received
    } else if (!hold.input.empty()) {
        LogLine("the bridge on " + hold.peer + " gave back a message that is not one; dropped");
    }
    m_bus.TakeBack(hold.peer, towardApplication, towardBridge);
    hold.peer.clear();
}

} // namespace vspd
