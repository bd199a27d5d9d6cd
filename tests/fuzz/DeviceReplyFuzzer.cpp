// Feeds arbitrary datagrams to everything libsetting does with what the network sends:
// the decoder, the search's reply filter and table fill, and a device call's matcher.
#include "devices/DeviceRecords.h"
#include "platform/setting/DeviceCall.h"
#include "platform/setting/DeviceSearch.h"
#include "protocols/device/DeviceProtocol.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view datagram(reinterpret_cast<const char*>(data), size);
    devproto::Message message;
    if (devproto::Decode(data, size, &message)) {
        // What decodes must encode to the very same bytes: one reading per datagram.
        if (devproto::Encode(message) != datagram) {
            __builtin_trap();
        }
    }

    // The transaction id the fuzzer most easily hits: the one in the input.
    std::uint32_t id = 0;
    if (size >= 12) {
        std::memcpy(&id, data + 8, sizeof id);
    }
    DeviceEntry entries[2];
    std::memset(entries, 0xAB, sizeof entries);
    setting::DeviceSearch search(setting::DeviceSearch::IntoTable(entries, 1), id, 48613);
    search.Accept(datagram, 0x7F000001, 48613);
    search.Accept(datagram, 0x7F000002, 48613);
    // The entry beyond the capacity is never written.
    const auto* beyond = reinterpret_cast<const unsigned char*>(&entries[1]);
    for (std::size_t i = 0; i < sizeof(DeviceEntry); ++i) {
        if (beyond[i] != 0xAB) {
            __builtin_trap();
        }
    }
    if (search.Found() == 1 && (entries[0].macText[sizeof entries[0].macText - 1] != '\0' ||
                                entries[0].ipText[sizeof entries[0].ipText - 1] != '\0')) {
        __builtin_trap();
    }

    for (const auto opcode :
         {devproto::Opcode::GetSettings, devproto::Opcode::GetPassword, devproto::Opcode::Reset}) {
        setting::DeviceCall call(0x7F000001, "02-50-4C-00-00-01", opcode, id, 48613);
        std::string payload;
        if (call.Examine(datagram, &payload) == setting::DeviceCall::Verdict::Accepted &&
            payload.size() != devproto::PayloadSize(opcode, true)) {
            __builtin_trap();
        }
    }
    return 0;
}
