/*
 * Turns the status bytes of one packet-mode pty master into two effects: the line settings copied
 * to the peer's line, and a notice file holding those settings and running flush counts. Start
 * stores the two ends that the other steps work on, so it must succeed before Handle is called.
 * Handle only marks what changed and returns the flushes; the file is rewritten when the caller
 * then runs PublishChanges.
 */
#include "platform/vspd/LineFollower.h"

#include "core/AtomicFile.h"
#include "core/ErrorText.h"
#include "platform/vspd/DaemonLog.h"

#include <cerrno>
#include <cstring>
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
    if (ioctl(app.Master(), TIOCPKT, &on) != 0) {
        return FailErrno(error, "packet mode");
    }
    if (!KeepExtendedProcessing(app.HeldSlave())) {
        return FailErrno(error, "extended processing");
    }
    // Nothing is stored until both modes are set, so after a failed first Start the notice path is
    // empty and Stop unlinks nothing.
    m_app = &app;
    m_peer = &peer;
    m_noticePath = LineNoticeFolder(peer.LinkPath()) + "/" + LineNoticeName(peer.LinkPath());
    m_notice = LineNotice{};
    FollowSettings();
    Publish();
    return true;
}

void LineFollower::Stop()
{
    // The path doubles as the started flag, so the destructor can run after an explicit Stop
    // without a second unlink.
    if (!m_noticePath.empty()) {
        unlink(m_noticePath.c_str());
        m_noticePath.clear();
    }
    m_app = m_peer = nullptr;
}

LineFollower::Flushes LineFollower::Handle(std::uint8_t status)
{
    Flushes flushes;
    // One byte can carry several bits at once, so each is tested on its own.
    if (status & TIOCPKT_IOCTL) {
        const LineSettings before = m_notice.settings;
        FollowSettings();
        // The old flag is kept in the expression, so a change not yet published survives a later
        // settings report that changes nothing.
        m_changed = m_changed || !(m_notice.settings == before);
    }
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
    if (m_changed) {
        m_changed = false;
        Publish();
    }
}

void LineFollower::FollowSettings()
{
    // An application that sets its own termios can clear the flag, which would end the reports, so
    // it is renewed before each read.
    if (!KeepExtendedProcessing(m_app->HeldSlave())) {
        LogLine("cannot keep following the line settings: " + std::string(std::strerror(errno)));
    }
    LineSettings settings;
    std::string error;
    if (!ReadLineSettings(m_app->HeldSlave(), settings, &error) ||
        !ShowLineSettings(m_peer->HeldSlave(), settings, &error)) {
        LogLine(m_noticePath + ": " + error);
        // The notice keeps the last settings that were shown on the peer, so Handle sees no
        // difference and marks no change.
        return;
    }
    m_notice.settings = settings;
}

void LineFollower::Publish()
{
    std::string error;
    if (!WriteRuntimeFileAtomically(m_noticePath, FormatLineNotice(m_notice), &error)) {
        LogLine(error);
    }
}

} // namespace vspd
