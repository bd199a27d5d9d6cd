#pragma once

// The library's debug trace: lines on standard error while PELRIN_SETTING_DEBUG is "1".
// Never hand it a password.
namespace settingtrace {

[[nodiscard]] bool Enabled();

void Print(const char* format, ...) __attribute__((format(printf, 1, 2)));

} // namespace settingtrace
