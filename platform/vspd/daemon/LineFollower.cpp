/*
 * Copies the line settings of the application's end to the peer's held slave and to a notice file,
 * and counts the application's flushes there. Start turns on packet mode and writes the first
 * notice. Handle and Compare then change m_notice and set m_changed, and PublishChanges writes the
 * file, so several changes can share one write. Start must have succeeded before these are called,
 * as they use m_app without a test.
 */
#include "platform/vspd/daemon/LineFollower.h"

#include "core/AtomicFile.h"
#include "core/ErrorText.h"
#include "platform/vspd/daemon/DaemonLog.h"

#include <sys/ioctl.h>
#include <unistd.h>

namespace vspd {

LineFollower::~LineFollower()
{
    Stop();
}

bool LineFollower::Start(const PtyEnd& app, const PtyEnd& peer, std::string* error)
{
    const int on = 1;
    // Comes before any member is set, so a refused ioctl leaves the follower as it was.
    if (ioctl(app.Master(), TIOCPKT, &on) != 0) {
        return FailErrno(error, "packet mode");
    }
    m_app = &app;
    m_peer = &peer;
    m_noticePath = LineNoticeFolder(peer.LinkPath()) + "/" + LineNoticeName(peer.LinkPath());
    m_notice = LineNotice{};
    LineSettings settings;
    if (ReadSettings(settings)) {
        ShowSettings(settings);
    }
    Publish();
    return true;
}

void LineFollower::Stop()
{
    // The path also marks that a notice may exist: a second Stop, such as the destructor's,
    // unlinks nothing.
    if (!m_noticePath.empty()) {
        unlink(m_noticePath.c_str());
        m_noticePath.clear();
    }
    m_app = m_peer = nullptr;
}

LineFollower::Flushes LineFollower::Handle(std::uint8_t status)
{
    // Any status may come with a change (IXON's comes as TIOCPKT_DOSTOP or _NOSTOP).
    Compare();
    Flushes flushes;
    // One byte can carry both flags, so they are tested apart: flushing both queues sets both
    // results and raises both counters.
    if (status & TIOCPKT_FLUSHREAD) {
        flushes.towardApplication = true;
        ++m_notice.inputFlushes;
        m_changed = true;
    }
    if (status & TIOCPKT_FLUSHWRITE) {
        flushes.fromApplication = true;
        ++m_notice.outputFlushes;
        m_changed = true;
    }
    return flushes;
}

void LineFollower::PublishChanges()
{
    // Cleared before the write, so a failed write is logged once and not tried again until the
    // next change.
    if (m_changed) {
        m_changed = false;
        Publish();
    }
}

void LineFollower::Compare()
{
    LineSettings settings;
    if (ReadSettings(settings) && !(settings == m_notice.settings)) {
        ShowSettings(settings);
        m_changed = true;
    }
}

bool LineFollower::ReadSettings(LineSettings& settings)
{
    std::string error;
    if (!ReadLineSettings(m_app->Master(), settings, &error)) {
        LogLine(m_noticePath + ": " + error);
        return false;
    }
    return true;
}

void LineFollower::ShowSettings(const LineSettings& settings)
{
    // The notice tells the change even when the peer's termios cannot show it, and a
    // failure is logged once per change, not at every comparison.
    m_notice.settings = settings;
    std::string error;
    if (!ShowLineSettings(m_peer->HeldSlave(), settings, &error)) {
        LogLine(m_noticePath + ": " + error);
    }
}

void LineFollower::Publish()
{
    std::string error;
    if (!WriteRuntimeFileAtomically(m_noticePath, FormatLineNotice(m_notice), &error)) {
        LogLine(error);
    }
}

} // namespace vspd
