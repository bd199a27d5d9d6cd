#pragma once

#include <string>

namespace vspd {

// One line on standard error, where systemd's journal or the on-demand log picks it up.
void LogLine(const std::string& text);

} // namespace vspd
