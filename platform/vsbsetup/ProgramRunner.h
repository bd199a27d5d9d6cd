#pragma once

#include <string>
#include <vector>

namespace vsbsetup {

// Runs a program with argv (no shell), its standard streams on /dev/null, and waits
// for it at most timeoutMs (then it is killed). Returns its exit status, or -1 when it
// could not be started, was killed by a signal or ran out of time.
[[nodiscard]] int RunProgram(const std::vector<std::string>& argv, int timeoutMs);

} // namespace vsbsetup
