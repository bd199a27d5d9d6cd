// convsim --loss: each device loses on its own link, so a broadcast request that one
// device misses still reaches others (a lossy network never drops a broadcast for every
// device at once).
#include "protocols/device/DeviceProtocol.h"
#include "tests/support/ConvsimProcess.h"
#include "tests/support/RawUdpSocket.h"

#include <chrono>
#include <gtest/gtest.h>
#include <netinet/in.h>

namespace {

constexpr std::uint32_t LoopbackBroadcast = 0x7FFFFFFF;
// Far beyond a loopback round trip: a bound against hangs, not a goal.
constexpr int ReplyDeadlineMs = 5000;

// Whether any device answers the discovery request with this transaction id.
bool AnyDeviceAnswers(RawUdpSocket& client, std::uint16_t port, std::uint32_t transactionId)
{
    devproto::Message request;
    request.transactionId = transactionId;
    if (!client.SendTo(devproto::Encode(request), LoopbackBroadcast, port)) {
        return false;
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ReplyDeadlineMs);
    std::string datagram;
    while (std::chrono::steady_clock::now() < end) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            end - std::chrono::steady_clock::now());
        devproto::Message reply;
        if (client.Receive(&datagram, static_cast<int>(left.count()) + 1) &&
            devproto::Decode(datagram.data(), datagram.size(), &reply) && reply.reply &&
            reply.transactionId == transactionId) {
            return true;
        }
    }
    return false;
}

TEST(ConvsimLoss, EveryBroadcastReachesSomeOfFiftyDevicesAtHalfLoss)
{
    ConvsimProcess sim;
    ASSERT_TRUE(sim.Start(50, {"--loss", "0.5"}));
    RawUdpSocket client;
    ASSERT_TRUE(client.Open(INADDR_ANY, 0));
    // A device answers a broadcast with a probability of 0.25; none of 50 does with one
    // of 0.75^50 (below 10^-6). Losing the broadcast for all at once failed half of them.
    for (std::uint32_t id = 1; id <= 8; ++id) {
        EXPECT_TRUE(AnyDeviceAnswers(client, sim.Port(), id)) << "broadcast " << id;
    }
}

} // namespace
