// Any bytes a broken or hostile driver could put in a QueryBus reply: the walk must
// stay inside the buffer and end.
#include "vports/BusReplyWalk.h"

#include "core/Utf16Text.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // A copy of exactly size bytes, so AddressSanitizer sees any read past the end.
    const std::vector<unsigned char> reply(data, data + size);
    std::size_t names = 0;
    (void)WalkBusReply(reply.data(), reply.size(), [&](std::u16string_view name) {
        (void)utf16::ToUtf8(name);
        return ++names < 256;
    });
    return 0;
}
