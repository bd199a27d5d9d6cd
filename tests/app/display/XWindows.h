#pragma once

#include <string>

// Waits until a shown top-level window whose title holds the text is on the X display.
[[nodiscard]] bool WaitForWindow(const std::string& displayName, const std::string& text,
                                 int timeoutMs);
