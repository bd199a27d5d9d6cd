// A search and a device call under an endless flood: the input arrives again and
// again, as is and with the call's own transaction id written into it, as fast as the
// call takes it. Each call must still return by its timeout and write nothing beyond
// the table it was given.
#include "devices/DeviceRecords.h"
#include "platform/setting/DatagramPort.h"
#include "platform/setting/DeviceCall.h"
#include "platform/setting/DeviceSearch.h"
#include "platform/setting/DiscoveryTargets.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace {

constexpr int TimeoutMs = 2;
// Far beyond the timeout: only a call that the flood holds gets here.
constexpr std::int64_t HangMs = 1000;
constexpr std::uint16_t Port = 48613;

class EndlessPort final : public setting::DatagramPort
{
public:
    EndlessPort(std::string datagram, std::uint32_t transactionId) : m_plain(std::move(datagram))
    {
        m_ours = m_plain;
        if (m_ours.size() >= 12) {
            std::memcpy(m_ours.data() + 8, &transactionId, sizeof transactionId);
        }
    }

    bool SendTo(std::uint32_t, std::uint16_t, std::string_view, std::string*) override
    {
        return true;
    }
    bool Send(std::string_view, std::string*) override { return true; }
    bool WaitReadable(std::int64_t) override { return true; }
    bool Receive(std::string* datagram, std::uint32_t* from, std::uint16_t* fromPort) override
    {
        *datagram = (m_count++ % 2 == 0) ? m_plain : m_ours;
        *from = 0x7F000001 + static_cast<std::uint32_t>(m_count % 3);
        *fromPort = Port;
        return true;
    }

private:
    std::string m_plain;
    std::string m_ours;
    std::uint64_t m_count = 0;
};

void CheckReturnedInTime(std::int64_t start)
{
    if (MonotonicMs() - start > TimeoutMs + HangMs) {
        __builtin_trap();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    constexpr std::uint32_t TransactionId = 0x01020304;

    DeviceEntry entries[3];
    std::memset(entries, 0xAB, sizeof entries);
    setting::DeviceSearch search(setting::DeviceSearch::IntoTable(entries, 2), TransactionId, Port);
    EndlessPort searchPort(input, TransactionId);
    std::string error;
    std::int64_t start = MonotonicMs();
    setting::SearchTargets targets;
    targets.addresses = {0x7F0000FF};
    (void)search.Run(searchPort, targets, TimeoutMs, &error);
    CheckReturnedInTime(start);
    const auto* beyond = reinterpret_cast<const unsigned char*>(&entries[2]);
    for (std::size_t i = 0; i < sizeof(DeviceEntry); ++i) {
        if (beyond[i] != 0xAB) {
            __builtin_trap();
        }
    }

    setting::DeviceCall call(0x7F000001, "02-50-4C-00-00-01", devproto::Opcode::GetSettings,
                             TransactionId, Port);
    EndlessPort callPort(input, TransactionId);
    std::string payload;
    start = MonotonicMs();
    (void)call.Run(callPort, {}, TimeoutMs, &payload, &error);
    CheckReturnedInTime(start);
    return 0;
}
