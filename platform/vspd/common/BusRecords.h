#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The QueryBus request and reply records, byte for byte: little-endian 32-bit words,
// UTF-16LE names, replies chained by nextOffset/nameOffset.
namespace vspd {

inline constexpr std::uint32_t ListRequestSize = 8;
inline constexpr std::uint32_t PortRequestSize = 264;
inline constexpr std::size_t RequestNameUnits = 128;

struct BusRequest
{
    std::uint32_t code = 0;
    // VSPD_QUERY_PORT: the name, narrowed to 8 bits; a unit above 0x7F becomes '?',
    // which no valid port name contains.
    std::string name;
};

// Reads a request of requestSize readable bytes. False for a short or unknown request.
[[nodiscard]] bool ParseBusRequest(const void* request, std::uint32_t requestSize,
                                   BusRequest& parsed, std::string* error = nullptr);

// Bytes the reply chain for these names takes: one entry per name (header, name,
// NUL, padding to 4 bytes) and the closing entry.
[[nodiscard]] std::size_t BusReplySize(const std::vector<std::string>& names);

// Writes the chain into reply, which holds at least BusReplySize(names) bytes.
void WriteBusReply(const std::vector<std::string>& names, unsigned char* reply);

} // namespace vspd
