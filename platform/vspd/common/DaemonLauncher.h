#pragma once

#include "platform/vspd/common/BusPaths.h"

#include <string>

namespace vspd {

// Starts the daemon program detached from the caller (its own session, not the
// caller's child, no terminal) and waits until it says it is ready or timeoutMs runs
// out. Its standard error goes to paths.logPath, started afresh each time. False when
// it could not be started or exited before it was ready (another daemon may have won
// the race; the caller tries to connect again).
[[nodiscard]] bool StartDaemon(const std::string& program, const BusPaths& paths, int timeoutMs,
                               std::string* error = nullptr);

} // namespace vspd
