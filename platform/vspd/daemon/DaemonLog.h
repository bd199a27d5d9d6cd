#pragma once

#include <string>

namespace vspd {

// One line on standard error, from any thread, where systemd's journal or the on-demand log picks
// it up.
//
// Logging never holds up the relay loop: the lines go out without blocking, and what
// the reader has not taken yet waits in a bounded buffer (64 KiB) that is written
// before the next line. When that is full, lines are dropped and counted, and the
// count is logged once the reader catches up.
void LogLine(const std::string& text);

} // namespace vspd
