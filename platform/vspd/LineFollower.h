#pragma once

#include "core/LineNotice.h"
#include "platform/vspd/PtyEnd.h"

#include <cstdint>
#include <string>

namespace vspd {

// Follows the application's end of a pair: its pty master is in packet mode and its line
// has the extended-processing flag (EXTPROC), so the kernel reports each change of the
// line settings and each flush on the master as a status byte (TIOCPKT_IOCTL,
// TIOCPKT_FLUSHREAD, TIOCPKT_FLUSHWRITE) instead of the daemon having to poll for them.
// Each change is shown on the bridge's end (speed, stop bits, RTS/CTS in its termios)
// and written to that end's notice file (core/LineNotice.h).
class LineFollower
{
public:
    // What a status byte asks of the relay.
    struct Flushes
    {
        bool towardApplication = false; // the application discarded its unread input
        bool fromApplication = false;   // the application discarded its unsent output
    };

    LineFollower() = default;
    ~LineFollower();
    LineFollower(const LineFollower&) = delete;
    LineFollower& operator=(const LineFollower&) = delete;

    // app: the application's end; peer: the bridge's end. Both stay open while this
    // follows them (their held slaves may be reopened meanwhile).
    [[nodiscard]] bool Start(const PtyEnd& app, const PtyEnd& peer, std::string* error = nullptr);

    // Removes the notice file.
    void Stop();

    // Acts on one status byte read from the application's master: follows a settings
    // change, and says which flushes the relay must make before PublishChanges().
    Flushes Handle(std::uint8_t status);

    // Rewrites the notice after a change, once the relay has made its flushes: a reader
    // woken by it finds the pair in the state it describes.
    void PublishChanges();

private:
    void FollowSettings();
    void Publish();

    const PtyEnd* m_app = nullptr;
    const PtyEnd* m_peer = nullptr;
    std::string m_noticePath;
    LineNotice m_notice;
    bool m_changed = false;
};

} // namespace vspd
