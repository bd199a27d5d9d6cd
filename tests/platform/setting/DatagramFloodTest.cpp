// A flood of datagrams that look like replies (valid header, wrong transaction id),
// from several senders, never keeps a call past its timeout.
#include "core/Ipv4Text.h"
#include "devices/DeviceRecords.h"
#include "platform/setting/setting.h"
#include "protocols/device/DeviceProtocol.h"
#include "tests/support/ConvsimProcess.h"
#include "tests/support/RawUdpSocket.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <netinet/in.h>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Far above what a call needs beyond its timeout: a bound against the flood holding
// the call, which lasts as long as the flood (FloodLimit) when it does.
constexpr int HangMarginMs = 1500;
constexpr auto FloodLimit = std::chrono::seconds(15);
constexpr int Senders = 6;

// A reply to the request with the transaction id changed: it passes the header check
// and is then refused.
std::string JunkReplyTo(const devproto::Message& request, std::string payload)
{
    devproto::Message junk =
        devproto::MakeReply(request, devproto::Status::Ok, "02-50-4C-00-00-01", std::move(payload));
    junk.transactionId ^= 0x5A5A5A5A;
    return devproto::Encode(junk);
}

// The senders of one flood, each on a socket of its own, sending the junk to the
// caller's socket until stopped.
class Flood
{
public:
    ~Flood() { Stop(); }

    // Socket i sends from base + i on the protocol port; the last one from a port of
    // its own, as a third party would.
    [[nodiscard]] bool Open(std::uint32_t base, std::uint16_t protocolPort)
    {
        for (int i = 0; i < Senders; ++i) {
            auto socket = std::make_unique<RawUdpSocket>();
            const bool thirdParty = i == Senders - 1;
            if (!socket->Open(base + static_cast<std::uint32_t>(i),
                              thirdParty ? 0 : protocolPort)) {
                return false;
            }
            m_senders.push_back(socket.get());
            m_owned.push_back(std::move(socket));
        }
        return true;
    }

    // Every sender on the one socket of the device the call talks to.
    void SendFrom(RawUdpSocket* device) { m_senders.assign(Senders, device); }

    // The flood begins when the device hears the call's first request and goes on past
    // the call's end, as junk replies to it with the payload.
    void StartOnFirstRequest(RawUdpSocket& device, std::string payload)
    {
        m_starter = std::thread([this, &device, payload] {
            std::string request;
            std::uint32_t from = 0;
            std::uint16_t fromPort = 0;
            devproto::Message decoded;
            if (device.Receive(&request, 5000, &from, &fromPort) &&
                devproto::Decode(request.data(), request.size(), &decoded)) {
                Start(JunkReplyTo(decoded, payload), from, fromPort);
            }
        });
    }

    void Stop()
    {
        if (m_starter.joinable()) {
            m_starter.join();
        }
        m_stop = true;
        for (auto& t : m_threads) {
            t.join();
        }
        m_threads.clear();
    }

private:
    void Start(const std::string& junk, std::uint32_t to, std::uint16_t toPort)
    {
        const auto end = Clock::now() + FloodLimit;
        for (RawUdpSocket* socket : m_senders) {
            m_threads.emplace_back([this, socket, junk, to, toPort, end] {
                while (!m_stop && Clock::now() < end) {
                    (void)socket->SendTo(junk, to, toPort);
                }
            });
        }
    }

    std::vector<std::unique_ptr<RawUdpSocket>> m_owned;
    std::vector<RawUdpSocket*> m_senders;
    std::thread m_starter;
    std::vector<std::thread> m_threads;
    std::atomic<bool> m_stop{false};
};

long long MsSince(Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

TEST(DatagramFlood, FindConverterReturnsByItsTimeout)
{
    RawUdpSocket device;
    ASSERT_TRUE(device.Open(INADDR_ANY, 0));
    const std::uint16_t port = device.Port();
    setenv("PELRIN_DEVICE_PORT", std::to_string(port).c_str(), 1);
    Flood flood;
    ASSERT_TRUE(flood.Open(ConvsimProcess::TestAddressBase() + 20, port));

    flood.StartOnFirstRequest(device, devproto::MakeDiscoveryPayload(7));
    constexpr int TimeoutMs = 400;
    auto table = std::make_unique<DeviceTable>();
    const auto start = Clock::now();
    const int found = FindConverter(table->entries, DeviceTableCapacity, 1, TimeoutMs);
    const long long elapsed = MsSince(start);
    flood.Stop();
    EXPECT_EQ(found, 0);
    EXPECT_GE(elapsed, TimeoutMs - 10);
    EXPECT_LE(elapsed, TimeoutMs + HangMarginMs);
}

TEST(DatagramFlood, GetConvSettingReturnsByItsTimeout)
{
    const std::uint32_t deviceAddress = ConvsimProcess::TestAddressBase() + 40;
    RawUdpSocket device;
    ASSERT_TRUE(device.Open(deviceAddress, 0));
    setenv("PELRIN_DEVICE_PORT", std::to_string(device.Port()).c_str(), 1);
    // The library hears only the device's own address and port, so the flood comes
    // from there: a hostile device, or a sender that forges its address.
    Flood flood;
    flood.SendFrom(&device);
    flood.StartOnFirstRequest(device, std::string(devproto::SettingsSize, 'S'));
    const DeviceEntry entry = MakeEntry(netaddr::FormatIpv4(deviceAddress), "02-50-4C-00-00-01");
    ConverterSettings block{};
    constexpr int TimeoutMs = 2000;
    const auto start = Clock::now();
    const int done = GetConvSetting(&entry, &block, 1, TimeoutMs);
    const long long elapsed = MsSince(start);
    flood.Stop();
    EXPECT_EQ(done, 0);
    EXPECT_LE(elapsed, TimeoutMs + HangMarginMs);
}

} // namespace
