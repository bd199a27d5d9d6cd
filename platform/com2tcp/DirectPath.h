#pragma once

#include "core/UniqueFd.h"

#include <string>
#include <string_view>

// The direct path to the application on a pair: the bridge on the peer end ($VCOM_DIR/CON5)
// asks the pair daemon for the application end's pty master and relays it to TCP itself,
// one pty hop instead of two. The master is in packet mode: every read carries a leading
// byte, 0 before data, else a status (TIOCPKT_FLUSHREAD / _FLUSHWRITE at a flush, _STOP /
// _START and _DOSTOP / _NOSTOP as output flow changes); its termios are the application's,
// whose other changes come with no status and are found by comparing them.
//
// The connection to the daemon stays open while the bridge holds the master: when it
// ends, however the bridge ends, the daemon relays the pair again. Bytes the application
// wrote that the bridge has not read are still in the pty, so the daemon reads them next.
class DirectPath
{
public:
    // devicePath: the pair end the bridge opened; device: its descriptor. False when the
    // device is no pair end, no daemon answers or the daemon refuses, *why then saying
    // what the daemon said (empty when there was nobody to ask).
    [[nodiscard]] bool Take(const std::string& devicePath, int device, std::string* why);

    [[nodiscard]] bool Held() const { return m_master.Valid(); }
    int Master() const { return m_master.Get(); }
    // Readable (its end) once the daemon ends the hold: the pair was deleted or the
    // daemon stopped.
    int HoldFd() const { return m_hold.Get(); }

    // What was on its way when the bridge took the master: toward the bridge (what the
    // peer end's pty still held, then the daemon's buffer), to be read before the master;
    // toward the application, to be written before anything else.
    [[nodiscard]] std::string TakeTowardBridge() { return std::move(m_towardBridge); }
    [[nodiscard]] std::string TakeTowardApplication() { return std::move(m_towardApplication); }

    // A clean end: hands back what the bridge could not yet write to the application and
    // what it read from it but could not send, then lets go.
    void GiveBack(std::string_view towardApplication, std::string_view towardBridge);
    // The daemon ended the hold: the master goes, the device is the way again.
    void Drop();

private:
    [[nodiscard]] bool Ask(const std::string& devicePath, std::string* why);

    UniqueFd m_hold;
    UniqueFd m_master;
    std::string m_towardBridge;
    std::string m_towardApplication;
};
