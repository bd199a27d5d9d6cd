#include "platform/vspd/daemon/VirtualPair.h"

#include "platform/vspd/daemon/DaemonLog.h"
#include "platform/vspd/daemon/OpenerScan.h"

#include "core/ErrorText.h"
#include "core/MonotonicClock.h"

#include <cerrno>
#include <termios.h>
#include <unistd.h>

namespace vspd {
namespace {

constexpr std::size_t BufferBytes = 64 * 1024;
// A side whose line hangs up again right after it was reopened rests this long, so a
// dead line cannot make the event loop spin.
constexpr long long RestPeriodMs = 100;
// How often the settings of a port end that an application has open are compared: the
// bound on how late a change followed by no byte of data reaches the peer end. A change
// followed by data goes before it, whatever this is.
constexpr int LineCheckMs = 100;

// The checks of every pair fall due at the same instants, multiples of LineCheckMs, so
// the daemon wakes ten times a second for all the open ports together, not for each.
int MsUntilNextLineCheck()
{
    return LineCheckMs - static_cast<int>(MonotonicMs() % LineCheckMs);
}

} // namespace

VirtualPair::VirtualPair(std::string portName, std::string peerName)
    : m_portName(std::move(portName)), m_peerName(std::move(peerName)), m_toPeer(BufferBytes),
      m_toPort(BufferBytes), m_portSide{&m_port, &m_toPeer, false, 0, -RestPeriodMs},
      m_peerSide{&m_peer, &m_toPort, false, 0, -RestPeriodMs}
{}

bool VirtualPair::Open(const std::string& vcomDir, std::string* error)
{
    if (!m_port.Open(vcomDir + "/" + m_portName, error) ||
        !m_peer.Open(vcomDir + "/" + m_peerName, error)) {
        Close();
        return false;
    }
    StartFollowing();
    return true;
}

void VirtualPair::StartFollowing()
{
    std::string reason;
    m_following = m_follower.Start(m_port, m_peer, &reason);
    if (!m_following) {
        // The pair still relays; only its line settings stay where they are.
        LogLine("pair " + m_portName + "/" + m_peerName + ": not following the line: " + reason);
    }
}

bool VirtualPair::Adopt(const std::string& vcomDir, std::map<std::string, UniqueFd>& kept,
                        std::string* error)
{
    for (const std::string& end : {m_portName, m_peerName}) {
        if (!kept.count(end + ".m") || !kept.count(end + ".s")) {
            return false;
        }
    }
    const auto take = [&](const std::string& name) {
        return kept.extract(name).mapped().Release();
    };
    const int portMaster = take(m_portName + ".m");
    const int portSlave = take(m_portName + ".s");
    const int peerMaster = take(m_peerName + ".m");
    const int peerSlave = take(m_peerName + ".s");
    if (!m_port.Adopt(portMaster, portSlave, vcomDir + "/" + m_portName, error)) {
        close(peerMaster);
        close(peerSlave);
        return false;
    }
    if (!m_peer.Adopt(peerMaster, peerSlave, vcomDir + "/" + m_peerName, error)) {
        Close();
        return false;
    }
    StartFollowing();
    return true;
}

bool VirtualPair::Link(const std::string& folder, const std::string& way, std::string* error)
{
    return m_port.Link(folder, way, error) && m_peer.Link(folder, way, error);
}

void VirtualPair::ForEachDescriptor(
    const std::function<void(const std::string& name, int fd)>& each) const
{
    each(m_portName + ".m", m_port.Master());
    each(m_portName + ".s", m_port.HeldSlave());
    each(m_peerName + ".m", m_peer.Master());
    each(m_peerName + ".s", m_peer.HeldSlave());
}

void VirtualPair::Close()
{
    Detach();
    m_follower.Stop();
    m_following = false;
    m_port.Close();
    m_peer.Close();
    m_toPeer.Clear();
    m_toPort.Clear();
}

void VirtualPair::Watch(CloseWatch& watch, PollLoop& timers)
{
    m_timers = &timers;
    m_portWatch = watch.Add(m_port.SlavePath());
    m_peerWatch = watch.Add(m_peer.SlavePath());
}

void VirtualPair::Unwatch(CloseWatch& watch)
{
    CheckLineWhileOpen(false);
    m_timers = nullptr;
    watch.Remove(m_portWatch);
    watch.Remove(m_peerWatch);
    m_portWatch = m_peerWatch = -1;
}

void VirtualPair::EndOpened(int watch)
{
    if (watch == m_portWatch) {
        CheckLineWhileOpen(true);
    }
}

void VirtualPair::EndClosed(int watch, pid_t keeper)
{
    // The closer's descriptor is gone from its table by the time its close is reported.
    if (watch == m_portWatch || watch == -1) {
        CompareLine(); // a program may change its line and close without a byte more
        const bool exclusive = m_port.Exclusive();
        // The walk of /proc only when a close can end something: exclusive mode, the
        // line's checks, or (-1) an open that was never reported.
        if (exclusive || m_lineCheck != 0 || watch == -1) {
            const bool open = OpenedByOthers(m_port.SlavePath(), keeper);
            if (exclusive) {
                ReleaseExclusive(m_port, open);
            }
            CheckLineWhileOpen(open);
        }
    }
    if ((watch == m_peerWatch || watch == -1) && m_peer.Exclusive()) {
        ReleaseExclusive(m_peer, OpenedByOthers(m_peer.SlavePath(), keeper));
    }
}

void VirtualPair::ReleaseExclusive(PtyEnd& end, bool openedByOthers)
{
    // A real tty forgets exclusive mode at its last close; ours never has a last close.
    // Called only when the mode was on before the walk of /proc began: an opener that set
    // it meanwhile may have come after the walk looked at its process.
    if (!openedByOthers) {
        end.ClearExclusive();
        LogLine("pair " + m_portName + "/" + m_peerName +
                ": exclusive mode ended with the last close of " + end.SlavePath());
    }
}

void VirtualPair::CompareLine()
{
    if (m_following) {
        m_follower.Compare();
        m_follower.PublishChanges();
    }
}

void VirtualPair::CheckLineWhileOpen(bool applicationOpen)
{
    if (!applicationOpen || !m_following || m_timers == nullptr) {
        if (m_lineCheck != 0) {
            m_timers->Cancel(m_lineCheck);
            m_lineCheck = 0;
        }
    } else if (m_lineCheck == 0) {
        m_lineCheck = m_timers->After(MsUntilNextLineCheck(), [this] {
            m_lineCheck = 0;
            CompareLine();
            CheckLineWhileOpen(true);
        });
    }
}

void VirtualPair::Attach(PollLoop& loop)
{
    Detach();
    m_loop = &loop;
    loop.Watch(m_port.Master(), 0,
               [this](short revents) { OnReady(m_portSide, m_peerSide, revents); });
    loop.Watch(m_peer.Master(), 0,
               [this](short revents) { OnReady(m_peerSide, m_portSide, revents); });
    UpdateInterest();
}

void VirtualPair::Detach()
{
    if (m_loop == nullptr) {
        return;
    }
    for (Side* side : {&m_portSide, &m_peerSide}) {
        m_loop->Cancel(side->restTimer);
        side->restTimer = 0;
        side->resting = false;
        m_loop->Unwatch(side->end->Master());
    }
    m_loop = nullptr;
}

void VirtualPair::UpdateInterest()
{
    const Side* sides[2] = {&m_portSide, &m_peerSide};
    for (int i = 0; i < 2; ++i) {
        const Side& side = *sides[i];
        const Side& other = *sides[1 - i];
        short events = 0;
        if (!side.resting) {
            if (!side.outgoing->Full()) {
                events |= POLLIN;
            }
            if (i == 0 && m_following) {
                events |= POLLPRI; // a line change or flush, even while the buffer is full
            }
            if (!other.outgoing->Empty()) {
                events |= POLLOUT;
            }
        }
        m_loop->Change(side.end->Master(), events);
    }
}

bool VirtualPair::HandOver(Handover& handover, std::string* error)
{
    if (!m_following) {
        return Fail(error, "the line of " + m_portName + " is not followed");
    }
    // What earlier programs on the peer end wrote goes first; the bridge's own bytes
    // follow it. A full buffer would leave some behind in the pty, to come after them.
    if (!m_toPort.Full()) {
        (void)m_toPort.FillFrom(m_peer.Master());
    }
    if (m_toPort.Full()) {
        return Fail(error, m_portName + " is not reading");
    }
    handover.master = m_port.Master();
    handover.towardBridge = m_toPeer.TakeAll();
    handover.towardApplication = m_toPort.TakeAll();
    m_held = true;
    return true;
}

void VirtualPair::TakeBack(std::string_view towardApplication, std::string_view towardBridge)
{
    m_held = false;
    // Both buffers were empty while the bridge held the pair. What does not fit goes into
    // the pty behind what the buffer passes on first (there is room: the bridge emptied it).
    const auto give = [](RelayBuffer& buffer, std::string_view bytes, int master) {
        while (!bytes.empty()) {
            bytes.remove_prefix(buffer.Append(bytes));
            if (buffer.DrainTo(master) <= 0 && !bytes.empty()) {
                LogLine("dropped " + std::to_string(bytes.size()) +
                        " bytes given back: the pty is full");
                return;
            }
        }
    };
    give(m_toPort, towardApplication, m_port.Master());
    give(m_toPeer, towardBridge, m_peer.Master());
    // The application may have changed its line meanwhile: show and tell it as it is.
    CompareLine();
}

void VirtualPair::OnReady(Side& from, Side& to, short revents)
{
    if (Relay(from, to, revents)) {
        Recover(from);
    }
    UpdateInterest();
}

bool VirtualPair::Relay(Side& from, Side& to, short revents)
{
    const int fromFd = from.end->Master();
    const int toFd = to.end->Master();
    bool hungUp = false;
    if (&from == &m_portSide && m_following) {
        if ((revents & (POLLIN | POLLPRI | POLLHUP | POLLERR)) && FillFromApplication() < 0 &&
            errno == EIO) {
            hungUp = true;
        }
    } else if ((revents & (POLLIN | POLLHUP | POLLERR)) && !from.outgoing->Full()) {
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
    return hungUp || ((revents & POLLHUP) && !(revents & POLLIN));
}

ssize_t VirtualPair::FillFromApplication()
{
    ssize_t total = 0;
    for (;;) {
        std::uint8_t status = 0;
        const ssize_t n = m_toPeer.FillFromPacketMaster(m_port.Master(), &status);
        if (n < 0) {
            return total > 0 ? total : n;
        }
        total += n;
        if (status == 0) {
            // Without EXTPROC a change of settings comes with no status: the settings the
            // application had when it wrote these bytes go before them.
            if (n > 0) {
                CompareLine();
            }
            return total;
        }
        Flush(m_follower.Handle(status));
        m_follower.PublishChanges();
    }
}

void VirtualPair::Flush(LineFollower::Flushes flushes)
{
    // What was on its way when the application flushed goes, as a serial port's
    // buffers would: the daemon's buffer and the bytes still queued in the other pty.
    if (flushes.towardApplication) {
        m_toPort.Clear();
        (void)tcflush(m_peer.Master(), TCIFLUSH);
    }
    if (flushes.fromApplication) {
        m_toPeer.Clear();
        (void)tcflush(m_peer.HeldSlave(), TCIFLUSH);
    }
}

void VirtualPair::Recover(Side& side)
{
    const long long nowMs = MonotonicMs();
    if (nowMs - side.lastReopenMs < RestPeriodMs) {
        Rest(side);
        return;
    }
    side.lastReopenMs = nowMs;
    std::string error;
    if (!side.end->ReopenSlave(&error)) {
        LogLine("pair " + m_portName + "/" + m_peerName + ": " + error);
        Rest(side);
    } else {
        LogLine("pair " + m_portName + "/" + m_peerName + ": line hung up, reopened " +
                side.end->SlavePath());
    }
}

void VirtualPair::Rest(Side& side)
{
    side.resting = true;
    m_loop->Cancel(side.restTimer);
    side.restTimer = m_loop->After(static_cast<int>(RestPeriodMs), [this, &side] {
        side.resting = false;
        side.restTimer = 0;
        UpdateInterest();
    });
}

} // namespace vspd
