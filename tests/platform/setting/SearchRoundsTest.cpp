// The search's rounds and sweep passes against devices of a fake network: every round
// reaches the broadcast address, the range goes out again, and an address that has
// answered is never asked again.
#include "core/MonotonicClock.h"
#include "platform/setting/DatagramPort.h"
#include "platform/setting/DeviceSearch.h"
#include "platform/setting/DiscoveryTargets.h"
#include "platform/setting/setting.h"
#include "protocols/device/DeviceProtocol.h"

#include <chrono>
#include <deque>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <thread>

namespace {

constexpr std::uint16_t Port = 48613;
constexpr std::uint32_t Broadcast = 0x7FFFFFFF;

// A network where the devices at the given addresses answer every discovery sent to
// their address at once, and nothing else answers.
class FakeNetwork final : public setting::DatagramPort
{
public:
    explicit FakeNetwork(std::set<std::uint32_t> devices) : m_devices(std::move(devices)) {}

    bool SendTo(std::uint32_t address, std::uint16_t, std::string_view bytes, std::string*) override
    {
        ++sent[address];
        devproto::Message request;
        if (m_devices.contains(address) && devproto::Decode(bytes.data(), bytes.size(), &request)) {
            const std::string mac = "02-50-4C-00-00-" + std::to_string(address & 0xFF);
            m_replies.push_back(
                {devproto::Encode(devproto::MakeReply(request, devproto::Status::Ok, mac,
                                                      devproto::MakeDiscoveryPayload(534))),
                 address});
        }
        return true;
    }
    bool Send(std::string_view, std::string*) override { return true; }
    bool WaitReadable(std::int64_t deadlineMs) override
    {
        if (m_replies.empty()) {
            // Nothing can arrive before the search sends again.
            std::this_thread::sleep_for(
                std::chrono::milliseconds(std::max<std::int64_t>(0, deadlineMs - MonotonicMs())));
        }
        return !m_replies.empty();
    }
    bool Receive(std::string* datagram, std::uint32_t* from, std::uint16_t* fromPort) override
    {
        if (m_replies.empty()) {
            return false;
        }
        *datagram = m_replies.front().first;
        *from = m_replies.front().second;
        *fromPort = Port;
        m_replies.pop_front();
        return true;
    }

    std::map<std::uint32_t, int> sent;

private:
    std::set<std::uint32_t> m_devices;
    std::deque<std::pair<std::string, std::uint32_t>> m_replies;
};

TEST(SearchRounds, EveryRoundReachesTheBroadcastAndAnsweredAddressesAreAskedOnce)
{
    constexpr std::uint32_t First = 0x7F000101; // 127.0.1.1 to 127.0.1.254
    constexpr std::uint32_t Last = 0x7F0001FE;
    const std::set<std::uint32_t> devices{First + 3, First + 100, Last};
    FakeNetwork network(devices);
    setting::SearchTargets targets;
    targets.addresses = {Broadcast};
    targets.ranges = {{First, Last}};

    int reported = 0;
    setting::DeviceSearch search(
        [&](const DeviceEntry* entry, const setting::DeviceSearch&) {
            reported += entry ? 1 : 0;
            return true;
        },
        0x01020304, Port);
    std::string error;
    ASSERT_TRUE(search.Run(network, targets, 1000, &error)) << error;

    EXPECT_EQ(search.Found(), 3);
    EXPECT_EQ(reported, 3);
    EXPECT_EQ(network.sent[Broadcast], 8);
    for (const std::uint32_t device : devices) {
        EXPECT_EQ(network.sent[device], 1) << device;
    }
    // The silent addresses of the range go out with more than one round (seven passes
    // fit before the last round on an idle machine), never more than once per round.
    for (std::uint32_t address = First; address <= Last; ++address) {
        if (!devices.contains(address)) {
            EXPECT_GE(network.sent[address], 2) << address;
            EXPECT_LE(network.sent[address], 8) << address;
        }
    }
    EXPECT_EQ(network.sent.size(), 1u + (Last - First + 1));
}

TEST(SearchRounds, AShortTimeoutSendsOneRound)
{
    FakeNetwork network({});
    setting::SearchTargets targets;
    targets.addresses = {Broadcast};
    setting::DeviceSearch search(
        [](const DeviceEntry*, const setting::DeviceSearch&) { return true; }, 1, Port);
    std::string error;
    ASSERT_TRUE(search.Run(network, targets, 9, &error)) << error;
    EXPECT_EQ(network.sent[Broadcast], 1);
}

} // namespace
