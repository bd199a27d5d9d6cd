#include "platform/vspd/common/BusRecords.h"

#include "core/ByteOrder.h"
#include "core/ErrorText.h"
#include "platform/vspd/vspdctl.h"

#include <cstring>

namespace vspd {
namespace {

constexpr std::size_t EntryHeader = 8;

std::size_t EntrySize(const std::string& name)
{
    const std::size_t bytes = EntryHeader + (name.size() + 1) * 2;
    return (bytes + 3) & ~static_cast<std::size_t>(3);
}

} // namespace

bool ParseBusRequest(const void* request, std::uint32_t requestSize, BusRequest& parsed,
                     std::string* error)
{
    parsed = BusRequest{};
    if (!request || requestSize < ListRequestSize) {
        return Fail(error, "the request is shorter than its header");
    }
    const auto* bytes = static_cast<const unsigned char*>(request);
    const std::uint32_t size = ReadLe32(bytes);
    parsed.code = ReadLe32(bytes + 4);
    if (size > requestSize) {
        return Fail(error, "the request's size field exceeds the bytes given");
    }
    if (parsed.code == VSPD_QUERY_LIST) {
        return true;
    }
    if (parsed.code != VSPD_QUERY_PORT) {
        return Fail(error, "unknown request code");
    }
    if (size < PortRequestSize) {
        return Fail(error, "a port query must hold its 256-byte name");
    }
    for (std::size_t i = 0; i < RequestNameUnits; ++i) {
        const std::uint16_t value = ReadLe16(bytes + 8 + i * 2);
        if (value == 0) {
            break;
        }
        parsed.name += value < 0x80 ? static_cast<char>(value) : '?';
    }
    return true;
}

std::size_t BusReplySize(const std::vector<std::string>& names)
{
    std::size_t total = EntryHeader;
    for (const auto& name : names) {
        total += EntrySize(name);
    }
    return total;
}

void WriteBusReply(const std::vector<std::string>& names, unsigned char* reply)
{
    std::size_t offset = 0;
    for (const auto& name : names) {
        const std::size_t size = EntrySize(name);
        unsigned char* entry = reply + offset;
        std::memset(entry, 0, size);
        WriteLe32(entry, static_cast<std::uint32_t>(size));
        WriteLe32(entry + 4, static_cast<std::uint32_t>(EntryHeader));
        for (std::size_t i = 0; i < name.size(); ++i) {
            WriteLe16(entry + EntryHeader + i * 2, static_cast<unsigned char>(name[i]));
        }
        offset += size;
    }
    std::memset(reply + offset, 0, EntryHeader);
}

} // namespace vspd
