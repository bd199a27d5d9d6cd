#include "core/Ipv4Text.h"
#include "platform/setting/setting.h"
#include "protocols/device/DeviceProtocol.h"
#include "tests/support/ConvsimProcess.h"
#include "tests/support/HeldPort.h"
#include "tests/support/RawUdpSocket.h"

#include "devices/DeviceRecords.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <netinet/in.h>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// Far above what a search needs beyond its timeout: a bound against hangs, not a goal.
constexpr int HangMarginMs = 1500;

// A steady clock keeps the measurement free of changes to the system time. The result is cut down
// to whole milliseconds.
long long MsSince(Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// Each Search starts with a fresh table on the heap, and the checks that unused entries are zero
// apply to that table.
struct Search
{
    std::unique_ptr<DeviceTable> table = std::make_unique<DeviceTable>();
    int found = 0;
    long long elapsedMs = 0;

    void Run(int capacity, int timeoutMs)
    {
        const auto start = Clock::now();
        found = FindConverter(table->entries, capacity, 1, timeoutMs);
        elapsedMs = MsSince(start);
    }
};

// Gives true for a size of 0, so a text that fills its field has no padding to fail on.
bool AllZero(const void* bytes, std::size_t size)
{
    const auto* p = static_cast<const unsigned char*>(bytes);
    return std::all_of(p, p + size, [](unsigned char b) { return b == 0; });
}

class FindConverterCount : public testing::TestWithParam<int>
{
};

TEST_P(FindConverterCount, FindsEveryDeviceOnceWithItsAddressAndMac)
{
    const int n = GetParam();
    ConvsimProcess sim;
    ASSERT_TRUE(sim.Start(n));
    Search search;
    search.Run(DeviceTableCapacity, 1000);
    // Has to be an ASSERT: the loop below reads n entries and would go on to unused ones after a
    // short search.
    ASSERT_EQ(search.found, n);
    EXPECT_LE(search.elapsedMs, 1000 + HangMarginMs);

    std::map<std::string, std::string> expected;
    for (int i = 0; i < n; ++i) {
        expected[ConvsimProcess::MacText(i)] = sim.IpText(i);
    }
    for (int i = 0; i < n; ++i) {
        const DeviceEntry& e = search.table->entries[i];
        // strnlen stops at the field width, so a text without NUL shows up as a mismatch and not
        // as a read past the field.
        const std::string mac(e.macText, strnlen(e.macText, sizeof e.macText));
        const std::string ip(e.ipText, strnlen(e.ipText, sizeof e.ipText));
        ASSERT_EQ(expected.count(mac), 1u) << "unknown or repeated MAC " << mac;
        EXPECT_EQ(ip, expected[mac]) << mac;
        EXPECT_EQ(e.typeWord, ListedDeviceTypeWord);
        // Fields are NUL-padded, nothing left behind the text.
        EXPECT_TRUE(AllZero(e.macText + mac.size(), sizeof e.macText - mac.size()));
        EXPECT_TRUE(AllZero(e.ipText + ip.size(), sizeof e.ipText - ip.size()));
        // A MAC that turns up again is no longer in the map and fails the count check. As exactly
        // n entries were found, each device must then appear once.
        expected.erase(mac);
    }
    EXPECT_TRUE(AllZero(&search.table->entries[n],
                        sizeof(DeviceEntry) * static_cast<std::size_t>(DeviceTableCapacity - n)));
}

INSTANTIATE_TEST_SUITE_P(Devices, FindConverterCount, testing::Values(1, 3, 1000));

TEST(FindConverter, NoDeviceGivesZeroWithinTheTimeout)
{
    const HeldUdpPort silent;
    setenv("PELRIN_DEVICE_PORT", std::to_string(silent.Port()).c_str(), 1);
    Search search;
    search.Run(DeviceTableCapacity, 300);
    EXPECT_EQ(search.found, 0);
    // A search without replies has to use up its timeout, not return early. The bound is 10 ms
    // below the 300 ms to allow for timer rounding.
    EXPECT_GE(search.elapsedMs, 290);
    EXPECT_LE(search.elapsedMs, 300 + HangMarginMs);
    EXPECT_TRUE(AllZero(search.table.get(), sizeof(DeviceTable)));
}

TEST(FindConverter, FillsNoMoreThanTheCapacity)
{
    ConvsimProcess sim;
    ASSERT_TRUE(sim.Start(5));
    Search search;
    // With a capacity of 3 the call may write entries 0 to 2. Five devices answer, so a missing
    // limit would overwrite this pattern in the fourth.
    std::memset(&search.table->entries[3], 0xEE, sizeof(DeviceEntry));
    search.Run(3, 1000);
    EXPECT_EQ(search.found, 3);
    const auto* beyond = reinterpret_cast<const unsigned char*>(&search.table->entries[3]);
    EXPECT_TRUE(std::all_of(beyond, beyond + sizeof(DeviceEntry),
                            [](unsigned char b) { return b == 0xEE; }));
}

TEST(FindConverter, CallerErrorsFailAtOnce)
{
    Search search;
    // One argument is wrong in each call: a null table, a zero or negative capacity, 2 in place of
    // 1, or a negative timeout.
    EXPECT_EQ(FindConverter(nullptr, 10, 1, 100), 0);
    EXPECT_EQ(FindConverter(search.table->entries, 0, 1, 100), 0);
    EXPECT_EQ(FindConverter(search.table->entries, -5, 1, 100), 0);
    EXPECT_EQ(FindConverter(search.table->entries, 10, 2, 100), 0);
    EXPECT_EQ(FindConverter(search.table->entries, 10, 1, -1), 0);
    // Ports end at 65535, so the setting is unusable and the search returns 0 even though its
    // arguments are fine.
    setenv("PELRIN_DEVICE_PORT", "70000", 1);
    EXPECT_EQ(FindConverter(search.table->entries, 10, 1, 100), 0);
}

// A fake device on the protocol port that answers the first discovery request with a
// volley of bad replies around two good ones.
TEST(FindConverter, DropsMalformedForeignAndDuplicateReplies)
{
    const std::uint32_t base = ConvsimProcess::TestAddressBase();
    RawUdpSocket device;
    RawUdpSocket twin; // a second source address on the same port
    // Port 0 lets the system choose a free port. It has to be known before the variable is set and
    // before twin is opened on the same number.
    ASSERT_TRUE(device.Open(INADDR_ANY, 0));
    const std::uint16_t port = device.Port();
    setenv("PELRIN_DEVICE_PORT", std::to_string(port).c_str(), 1);
    ASSERT_TRUE(twin.Open(base + 7, port));
    RawUdpSocket otherPort;
    ASSERT_TRUE(otherPort.Open(base + 8, 0));

    std::thread peer([&] {
        std::string request;
        std::uint32_t from = 0;
        std::uint16_t fromPort = 0;
        devproto::Message decoded;
        // If no usable request comes within 5 s, the thread ends without replying, and the count
        // check in the main thread reports the failure.
        if (!device.Receive(&request, 5000, &from, &fromPort) ||
            !devproto::Decode(request.data(), request.size(), &decoded)) {
            return;
        }
        const auto reply = [&](const std::string& mac, std::uint32_t id) {
            devproto::Message r = devproto::MakeReply(decoded, devproto::Status::Ok, mac,
                                                      devproto::MakeDiscoveryPayload(7));
            r.transactionId = id;
            return devproto::Encode(r);
        };
        const std::string good = reply("02-00-00-00-00-01", decoded.transactionId);
        // Variations on the good reply: cut inside the header, one byte short, one byte too long,
        // a transaction ID with its lowest bit flipped, and a MAC field without NUL. They go out
        // before the good reply, so a search that gave up on the first bad datagram would find
        // nothing.
        const std::string bad[] = {
            "garbage",
            good.substr(0, 20),
            good.substr(0, good.size() - 1),
            good + "x",
            reply("02-00-00-00-00-09", decoded.transactionId ^ 1),
            std::string(good).replace(12, 20, std::string(20, 'M')),
            devproto::Encode(decoded), // a request, not a reply
        };
        for (const std::string& b : bad) {
            (void)device.SendTo(b, from, fromPort);
        }
        (void)device.SendTo(good, from, fromPort);
        (void)twin.SendTo(good, from, fromPort); // same MAC from another address
        (void)otherPort.SendTo(reply("02-00-00-00-00-03", decoded.transactionId), from,
                               fromPort); // not from the protocol port
        (void)twin.SendTo(reply("02-00-00-00-00-02", decoded.transactionId), from, fromPort);
    });
    Search search;
    search.Run(DeviceTableCapacity, 700);
    // The join must come before the first ASSERT. Returning from the test with the thread still
    // joinable would end the whole process.
    peer.join();
    ASSERT_EQ(search.found, 2);
    EXPECT_STREQ(search.table->entries[0].macText, "02-00-00-00-00-01");
    EXPECT_STREQ(search.table->entries[1].macText, "02-00-00-00-00-02");
    // The reply carries no IP address in what the peer fills in, so the entry's address has to
    // come from the datagram's source, here twin at base + 7. The type word 7 comes from the
    // payload.
    EXPECT_EQ(search.table->entries[1].ipText, netaddr::FormatIpv4(base + 7));
    EXPECT_EQ(search.table->entries[1].typeWord, 7);
}

} // namespace
