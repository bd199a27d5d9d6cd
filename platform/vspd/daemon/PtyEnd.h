#pragma once

#include <string>

namespace vspd {

// One end of a pair: a pty master the daemon relays through, and the slave that
// applications open by the link VCOM_DIR/<name>.
//
// The daemon keeps a slave descriptor of its own open. Without it, the master reads
// EIO and polls POLLHUP for as long as no application has the slave open, and the
// terminal settings would be lost at every last close; with it, the pair survives any
// number of closes and reopens, and the line stays raw.
//
// The link leads through a live process: VCOM_DIR/COM5 names
// /proc/<pid>/fd/<n>/COM5, where descriptor n of the pty holder (or of the daemon where
// no holder runs) is the private pty folder, whose entry COM5 names /dev/pts/<N>. While
// that process lives it holds this pty's master, so N is this pty; once it is gone the
// path fails, even when the kernel gives N to the next terminal or the pid to another
// process (whose descriptor n is no folder with our entries).
class PtyEnd
{
public:
    PtyEnd() = default;
    ~PtyEnd();
    PtyEnd(const PtyEnd&) = delete;
    PtyEnd& operator=(const PtyEnd&) = delete;

    // Opens a fresh pty and sets it raw (8 bits, no echo, no CR/LF translation, no
    // signals); its link is to be linkPath (see Link).
    [[nodiscard]] bool Open(const std::string& linkPath, std::string* error = nullptr);

    // Takes over a pty a previous daemon opened (kept for us while it crashed): its
    // master and held slave, as they are (the applications' settings stay).
    [[nodiscard]] bool Adopt(int master, int heldSlave, const std::string& linkPath,
                             std::string* error = nullptr);

    // Makes folder's entry for this end name the slave and points the link at that
    // entry through way, a /proc/<pid>/fd/<n> path of folder; replaces a stale link
    // there or our own earlier one.
    [[nodiscard]] bool Link(const std::string& folder, const std::string& way,
                            std::string* error = nullptr);

    // After a hangup (vhangup() on the slave) the held descriptor is dead and the master
    // polls POLLHUP; a fresh descriptor opened by name brings the line back.
    [[nodiscard]] bool ReopenSlave(std::string* error = nullptr);

    // Removes the link (when it still points at this slave) and closes the pty.
    void Close();

    // Exclusive mode (TIOCEXCL) outlives the last application's close because the
    // daemon holds the slave; the daemon clears it when no application has it open.
    [[nodiscard]] bool Exclusive() const;
    void ClearExclusive();

    int Master() const { return m_master; }
    int HeldSlave() const { return m_heldSlave; }
    const std::string& LinkPath() const { return m_linkPath; }
    const std::string& SlavePath() const { return m_slavePath; }

private:
    int m_master = -1;
    int m_heldSlave = -1;
    std::string m_slavePath;
    std::string m_linkPath;
    std::string m_linkTarget;
    std::string m_entryPath;
};

} // namespace vspd
