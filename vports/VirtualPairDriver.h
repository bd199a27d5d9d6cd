#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

// The system's wrappers of the pair driver's control library, libpelrin-vspdctl.so. Each call
// loads the library by name, looks its function up, calls it and unloads it again; a
// missing library or function answers false. Names are NUL-terminated GBK texts.

// Both ends of the 256 pairs a bus holds, so every name in use is known.
inline constexpr std::size_t MaxBusPorts = 512;

// The names ListBusPorts found, in the order of the driver's reply; BusPortCount of
// them are valid. Names beyond the 512th are left out.
extern std::array<std::string, MaxBusPorts> BusPortNames;
extern int BusPortCount;

// The pair's other end: the port name with its third character replaced by 'N'
// (COM5 gives CON5). Empty for a name shorter than three characters, which has none.
[[nodiscard]] std::string peerName(std::string_view portName);

// CreatePair(portName, peer).
[[nodiscard]] bool CreateVirtualPair(const std::string& portName, const std::string& peer);

// DeletePair(portName). False when the pair was not deleted, for instance because an
// application has the port open.
[[nodiscard]] bool DeleteVirtualPair(const std::string& portName);

// VspdDaemonProcess: the pair daemon's pid, starting the daemon when none runs. False
// with *error (the library's message) when it cannot be had.
[[nodiscard]] bool VirtualBusDaemon(pid_t& pid, std::string* error);

// QueryBus code 2: true exactly when the driver knows the port.
[[nodiscard]] bool VirtualPortExists(const std::string& portName);

// A reply buffer that takes the listing of a full bus in one call: 512 entries of at
// most 28 bytes (two words and a name of up to 9 letters with its NUL in UTF-16LE) and
// the closing entry.
inline constexpr std::uint32_t FullBusReplyBytes = 16 * 1024;

// QueryBus code 1 into names (cleared first), in the order of the driver's reply, at
// most MaxBusPorts of them. The reply buffer starts at firstReplyBytes and doubles while
// the driver says it is too small, up to 1 MiB; a larger need, another failure or a
// damaged reply answer false (names read before the damage are kept).
[[nodiscard]] bool QueryBusPorts(std::vector<std::string>& names, std::uint32_t firstReplyBytes);

// QueryBusPorts from a 1024-byte buffer into BusPortNames and BusPortCount (set to 0
// first).
[[nodiscard]] bool ListBusPorts();

// Whether the name is one of the BusPortNames the last ListBusPorts found (byte for byte).
[[nodiscard]] bool IsBusPortName(const std::string& name);
