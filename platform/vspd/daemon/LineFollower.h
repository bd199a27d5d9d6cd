#pragma once

#include "platform/vspd/daemon/PtyEnd.h"
#include "protocols/pair/LineNotice.h"

#include <cstdint>
#include <string>

namespace vspd {

// Follows the application's end of a pair. Its line is left exactly as the application
// sets it: no EXTPROC, which would hand the application's own line discipline (CR/LF
// translation, canonical reads, echo, XON/XOFF, signals) to the master, which does none.
// Without it the kernel tells the master of flushes and flow changes (packet mode's
// status bytes) but not of other setting changes, so the settings are compared, read
// through the master, whenever the relay is about to pass on the application's bytes,
// at each status byte and, while an application has the port open, every so often.
// Each change is shown on the bridge's end (speed, stop bits, RTS/CTS in its termios)
// and written to that end's notice file (protocols/pair/LineNotice.h).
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

    // Acts on one status byte read from the application's master: compares the
    // settings, and says which flushes the relay must make before PublishChanges().
    Flushes Handle(std::uint8_t status);

    // Compares the application's settings with the ones last shown; a change is shown
    // on the bridge's end at once and waits for PublishChanges().
    void Compare();

    // Rewrites the notice after a change, once the relay has made its flushes: a reader
    // woken by it finds the pair in the state it describes.
    void PublishChanges();

private:
    // Reads the application's settings; false when they could not be read.
    bool ReadSettings(LineSettings& settings);
    void ShowSettings(const LineSettings& settings);
    void Publish();

    const PtyEnd* m_app = nullptr;
    const PtyEnd* m_peer = nullptr;
    std::string m_noticePath;
    LineNotice m_notice;
    bool m_changed = false;
};

} // namespace vspd
