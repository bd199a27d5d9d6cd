#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

// The system's wrappers of the pair driver's control library, libvspdctl.so. Each call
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

// QueryBus code 2: true exactly when the driver knows the port.
[[nodiscard]] bool VirtualPortExists(const std::string& portName);

// QueryBus code 1 into BusPortNames and BusPortCount (set to 0 first). The reply
// buffer starts at 1024 bytes and doubles while the driver says it is too small, up to
// 1 MiB; a larger need, another failure or a damaged reply answer false (names read
// before the damage are kept).
[[nodiscard]] bool ListBusPorts();
