/*
 * Relays bytes both ways between two pty ends: each side reads into its outgoing buffer, which is
 * drained to the other end. PreparePoll and HandlePoll share two entries, port side first. A
 * side's restUntilMs carries its recovery state: -1 asks for a reopen, 0 is normal, and a future
 * time keeps it out of polling until then.
 */
#include "platform/vspd/VirtualPair.h"

#include "platform/vspd/DaemonLog.h"

#include <cerrno>

namespace vspd {
namespace {

constexpr std::size_t kBufferBytes = 64 * 1024;
// A side whose line hangs up again right after it was reopened rests this long, so a
// dead line cannot make the event loop spin.
constexpr long long kRestMs = 100;

} // namespace

VirtualPair::VirtualPair(std::string portName, std::string peerName)
    : m_portName(std::move(portName)), m_peerName(std::move(peerName)), m_toPeer(kBufferBytes),
      m_toPort(kBufferBytes), m_portSide{&m_port, &m_toPeer, 0, -kRestMs}, m_peerSide{&m_peer,
                                                                                      &m_toPort, 0,
                                                                                      -kRestMs}
{}

bool VirtualPair::Open(const std::string& vcomDir, std::string* error)
{
    if (!m_port.Open(vcomDir + "/" + m_portName, error) ||
        !m_peer.Open(vcomDir + "/" + m_peerName, error)) {
        // Also closes a port end that did open, so a failure leaves no half pair.
        Close();
        return false;
    }
    return true;
}

void VirtualPair::Close()
{
    m_port.Close();
    m_peer.Close();
    m_toPeer.Clear();
    m_toPort.Clear();
}

void VirtualPair::PreparePoll(pollfd* fds, long long nowMs) const
{
    const Side* sides[2] = {&m_portSide, &m_peerSide};
    for (int i = 0; i < 2; ++i) {
        const Side& side = *sides[i];
        const Side& other = *sides[1 - i];
        // poll() skips a negative descriptor, so a resting side cannot wake the loop.
        fds[i].fd = nowMs < side.restUntilMs ? -1 : side.end->Master();
        fds[i].events = 0;
        fds[i].revents = 0;
        // A full buffer stops reading from this side until the other end takes some bytes.
        if (!side.outgoing->Full()) {
            fds[i].events |= POLLIN;
        }
        if (!other.outgoing->Empty()) {
            fds[i].events |= POLLOUT;
        }
    }
}

void VirtualPair::HandlePoll(const pollfd* fds, long long nowMs)
{
    if (fds[0].revents != 0) {
        Relay(m_portSide, m_peerSide, fds[0].revents);
    }
    if (fds[1].revents != 0) {
        Relay(m_peerSide, m_portSide, fds[1].revents);
    }
    // Relay only marks a side, so both directions are served before any slave is reopened.
    for (Side* side : {&m_portSide, &m_peerSide}) {
        if (side->restUntilMs < 0) {
            Recover(*side, nowMs);
        }
    }
}

int VirtualPair::RestMs(long long nowMs) const
{
    long long next = -1;
    for (const Side* side : {&m_portSide, &m_peerSide}) {
        // At 1000, sides resting until 1040 and 1090 give 40; with none resting the result is -1.
        if (side->restUntilMs > nowMs && (next < 0 || side->restUntilMs - nowMs < next)) {
            next = side->restUntilMs - nowMs;
        }
    }
    return static_cast<int>(next);
}

void VirtualPair::Relay(Side& from, Side& to, short revents)
{
    const int fromFd = from.end->Master();
    const int toFd = to.end->Master();
    bool hungUp = false;
    if ((revents & (POLLIN | POLLHUP | POLLERR)) && !from.outgoing->Full()) {
        if (from.outgoing->FillFrom(fromFd) < 0 && errno == EIO) {
            hungUp = true;
        }
    }
    // Pass on what came in at once, and what waited for this side to take it.
    if (!from.outgoing->Empty()) {
        (void)from.outgoing->DrainTo(toFd);
    }
    if ((revents & POLLOUT) && !to.outgoing->Empty()) {
        (void)to.outgoing->DrainTo(fromFd);
    }
    // POLLHUP together with POLLIN may still have bytes to read, so it alone does not start
    // recovery.
    if (hungUp || ((revents & POLLHUP) && !(revents & POLLIN))) {
        from.restUntilMs = -1; // recover after this round
    }
}

void VirtualPair::Recover(Side& side, long long nowMs)
{
    // Reopened at 5000 and hung up again at 5030, a side rests until 5130; a hangup after that is
    // reopened at once.
    if (nowMs - side.lastReopenMs < kRestMs) {
        side.restUntilMs = nowMs + kRestMs;
        return;
    }
    side.restUntilMs = 0;
    // Set before the attempt, so a failed reopen counts towards the rest too.
    side.lastReopenMs = nowMs;
    std::string error;
    if (!side.end->ReopenSlave(&error)) {
        LogLine("pair " + m_portName + "/" + m_peerName + ": " + error);
        side.restUntilMs = nowMs + kRestMs;
    } else {
        LogLine("pair " + m_portName + "/" + m_peerName + ": line hung up, reopened " +
                side.end->SlavePath());
    }
}

} // namespace vspd
