#pragma once

#include "platform/vspd/vspdport.h"

#include <cstddef>
#include <string_view>

namespace vspd {

// The longest port name: it must fit the 10-byte name buffers of the pair's callers.
inline constexpr std::size_t MaxPortName = VSPD_MAX_PORT_NAME;

// A port name is 3 to 9 ASCII letters and digits. Names become file names in the
// port directory, so anything else (a slash, a dot, a space) is refused outright.
[[nodiscard]] bool IsValidPortName(std::string_view name);

} // namespace vspd
