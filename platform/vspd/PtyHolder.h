#pragma once

#include "platform/vspd/BusPaths.h"

namespace vspd {

// The holder of a port directory's pty descriptors where no systemd keeps them:
// "vspbusd --hold", started by the daemon in a session of its own, so it lives on when
// the daemon crashes. It serves one daemon at a time on $VCOM_DIR/.vspbusd/holder.sock
// (SOCK_SEQPACKET, own user only), one message per request:
//   "put NAME" with a descriptor   keep it (replacing one of that name)
//   "drop NAME"                    close it
//   "list"                         answered by "fd NAME" with each descriptor, then
//                                  "end PID" (the holder's pid)
//   "quit"                         close everything and exit (a clean stop of the daemon)
// It also exits when its socket or folder is removed. listener is the bound and
// listening socket, handed over by the daemon. Returns the exit status.
int RunPtyHolder(const BusPaths& paths, int listener);

} // namespace vspd
