#pragma once

#include "platform/vspd/daemon/CloseWatch.h"
#include "platform/vspd/daemon/LineFollower.h"
#include "platform/vspd/daemon/PtyEnd.h"
#include "platform/vspd/daemon/RelayBuffer.h"

#include "core/PollLoop.h"
#include "core/UniqueFd.h"

#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace vspd {

// Two ptys wired like a null-modem cable: what is written to the port end is read
// from the peer end and back. The two directions have their own bounded buffers and
// never wait for each other, so full-duplex load cannot deadlock; a full buffer stops
// reading from its writer until the reader catches up, so no byte is lost.
//
// Bytes written while the other end is closed wait in the other end's pty and in the
// buffer (together about 64 KiB); past that the writer is held back, as a cable with
// hardware flow control holds back a sender whose peer is not listening. They arrive
// in order when the other end is opened, unless the opener flushes its input.
//
// The port end's line settings are shown on the peer end, and its flushes discard what
// was still on its way (LineFollower). While an application has the port end open its
// settings are also compared every LineCheckMs, so a change followed by no byte (a
// program that sets its speed and waits to read) still reaches the peer end.
class VirtualPair
{
public:
    VirtualPair(std::string portName, std::string peerName);
    ~VirtualPair() { Detach(); }
    VirtualPair(const VirtualPair&) = delete;
    VirtualPair& operator=(const VirtualPair&) = delete;

    // Opens both ptys, whose links vcomDir/<portName> and vcomDir/<peerName> Link makes.
    [[nodiscard]] bool Open(const std::string& vcomDir, std::string* error = nullptr);

    // Takes over the ptys a previous daemon kept in the store, by their names (see
    // DescriptorNames); false when one is missing or not a pty, nothing then taken.
    [[nodiscard]] bool Adopt(const std::string& vcomDir, std::map<std::string, UniqueFd>& kept,
                             std::string* error = nullptr);

    // Points both links into the pty folder through way (PtyEnd::Link), replacing what
    // they named before.
    [[nodiscard]] bool Link(const std::string& folder, const std::string& way,
                            std::string* error = nullptr);

    // The four descriptors that keep the pair's ptys alive, with their store names:
    // "<end>.m" (master) and "<end>.s" (held slave) for each end.
    void ForEachDescriptor(const std::function<void(const std::string& name, int fd)>& each) const;

    // Removes the links and closes the ptys; applications holding an end read EOF/EIO.
    void Close();

    // Has watch report opens and closes of either end, with the line's checks on timers
    // while the port end is open; or stops both. The pair need not be relaying.
    void Watch(CloseWatch& watch, PollLoop& timers);
    void Unwatch(CloseWatch& watch);

    // Someone opened the end with this watch number.
    void EndOpened(int watch);
    // Someone closed the end with this watch number (-1: maybe either end, opened or
    // closed). An end whose last application left exclusive mode set is opened to the
    // next one again. keeper: the holder of the kept descriptors, whose copies are no
    // application's.
    void EndClosed(int watch, pid_t keeper);

    const std::string& PortName() const { return m_portName; }
    const std::string& PeerName() const { return m_peerName; }
    const std::string& PortSlavePath() const { return m_port.SlavePath(); }

    // Relays on loop from now on: watches both masters, each for what it waits for as
    // the buffers fill and drain. Detach (or Close) before the loop goes.
    void Attach(PollLoop& loop);
    void Detach();

    // The direct path: a bridge on the peer end takes the application end's master (in
    // packet mode) and relays it itself; the pair stops relaying until it is taken back,
    // but its ends stay watched. The bytes on their way in either direction go with the
    // master.
    struct Handover
    {
        int master = -1; // the pair's own descriptor, still the pair's
        std::string towardBridge;
        std::string towardApplication;
    };
    // Called while no relay thread has the pair, which stays detached while it is held.
    // False with *error when the pair cannot hand over now: its line not followed, or its
    // buffer toward the application full.
    [[nodiscard]] bool HandOver(Handover& handover, std::string* error);
    // Relaying resumes, first with the bytes given back, each to its side.
    void TakeBack(std::string_view towardApplication, std::string_view towardBridge);
    [[nodiscard]] bool Held() const { return m_held; }

private:
    struct Side
    {
        PtyEnd* end;
        RelayBuffer* outgoing; // bytes read from this side, for the other
        bool resting;          // after a hangup right after a reopen, not watched for a while
        PollLoop::TimerId restTimer;
        long long lastReopenMs;
    };

    void OnReady(Side& from, Side& to, short revents);
    // Moves the bytes revents allows; true when from's line hung up.
    [[nodiscard]] bool Relay(Side& from, Side& to, short revents);
    // Tells the loop what each master waits for now.
    void UpdateInterest();
    // Reads the application's end; line changes and flushes come in between its data.
    ssize_t FillFromApplication();
    void Flush(LineFollower::Flushes flushes);
    void Recover(Side& side);
    void Rest(Side& side);
    // Clears the exclusive mode end had before the walk of /proc that found whether any
    // process but the daemon (and keeper) has it open.
    void ReleaseExclusive(PtyEnd& end, bool openedByOthers);
    void StartFollowing();
    // Shows and tells a change of the port end's settings.
    void CompareLine();
    // Compares the line every LineCheckMs while applicationOpen, else not at all.
    void CheckLineWhileOpen(bool applicationOpen);

    std::string m_portName;
    std::string m_peerName;
    PtyEnd m_port;
    PtyEnd m_peer;
    RelayBuffer m_toPeer;
    RelayBuffer m_toPort;
    Side m_portSide;
    Side m_peerSide;
    LineFollower m_follower;
    bool m_following = false;
    bool m_held = false;
    int m_portWatch = -1;
    int m_peerWatch = -1;
    PollLoop* m_timers = nullptr; // the watching thread's loop
    PollLoop::TimerId m_lineCheck = 0;
    PollLoop* m_loop = nullptr;
};

} // namespace vspd
