#pragma once

#include "platform/vspd/common/BusPaths.h"

namespace vspd {

// The holder of a port directory's pty descriptors where no systemd keeps them:
// "vspbusd --hold", the daemon's child in a session of its own, so it lives on when
// the daemon crashes. It serves its daemon on link (descriptor 3, a socketpair made by
// the daemon), which it tells "ready" first, then one message per request:
//   "put NAME" with a descriptor   keep it (replacing one of that name)
//   "drop NAME"                    close it
//   "list"                         answered by "fd NAME" with each descriptor, then
//                                  "end PID" (the holder's pid)
//   "quit"                         close everything and exit
// After its daemon's end it keeps everything for the next daemon, which connects on
// listener ($VCOM_DIR/.vspbusd/holder.sock, SOCK_SEQPACKET): only the process named in
// the port directory's pid file (locked by the running daemon) is served there; anyone
// else is turned away. It also exits when its socket or folder is removed. Returns the
// exit status.
// The holder also keeps descriptor HolderFolderFd open: the pty folder, through which
// the port links lead (/proc/<holder pid>/fd/5/COM5).
constexpr int HolderFolderFd = 5;
int RunPtyHolder(const BusPaths& paths, int link, int listener);

} // namespace vspd
