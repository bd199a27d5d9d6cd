#pragma once

#include <string>
#include <sys/types.h>

namespace vspd {

// Whether any process other than this one and keeper (the holder of the kept
// descriptors, 0 for none) has devicePath (a pty slave of ours) open. The kernel keeps
// no open count for a pty slave that user space can read, so this walks /proc/*/fd and
// compares each descriptor's file by device and inode, never by name: a process in
// another mount namespace (a container) has a /dev/pts/0 of its own. Processes of other
// users cannot be inspected and do not count; they could not open our ptys anyway (the
// slaves are ours, mode 0620).
[[nodiscard]] bool OpenedByOthers(const std::string& devicePath, pid_t keeper);

} // namespace vspd
