#pragma once

#include <cstdint>

// The host's own IPv4 address as the add-port dialog offers it: the first address of a
// non-loopback interface that is up, else 127.0.0.1. Most significant byte first.
// False only when the interfaces cannot be listed.
[[nodiscard]] bool FirstHostAddress(std::uint32_t& address);
