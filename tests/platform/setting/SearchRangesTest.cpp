// Searches over address ranges with no broadcast target: devices beyond the local
// broadcast domain are found by a paced unicast sweep.
#include "core/Ipv4Text.h"
#include "devices/DeviceRecords.h"
#include "platform/setting/SendPacer.h"
#include "platform/setting/setting.h"
#include "tests/support/ConvsimProcess.h"
#include "tests/support/HeldPort.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <ctime>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <poll.h>
#include <set>
#include <sys/socket.h>
#include <thread>

namespace {

// The devices of one convsim, from 127.0.1.250 to 127.0.9.20: a few in 127.0.1.0/24,
// many between the two ranges, a few in 127.0.9.0/24.
constexpr std::uint32_t FirstDevice = 0x7F0001FA;
constexpr int DeviceCount = 0x7F000914 - 0x7F0001FA + 1;

bool InSearchedRanges(std::uint32_t address)
{
    const auto in = [address](std::uint32_t first, std::uint32_t last) {
        return address >= first && address <= last;
    };
    return in(0x7F000101, 0x7F0001FE) || in(0x7F000901, 0x7F0009FE);
}

// A convsim with its devices from first on (ConvsimProcess picks their addresses
// itself), on a protocol port it takes.
std::vector<std::string> Argv(std::uint32_t first, int count)
{
    return {BuiltProgram("convsim"),
            "--count",
            std::to_string(count),
            "--port",
            "0",
            "--first-ip",
            netaddr::FormatIpv4(first),
            "--local-port",
            "0"};
}

int Search(DeviceTable* table, int timeoutMs)
{
    return FindConverter(table->entries, DeviceTableCapacity, 1, timeoutMs);
}

TEST(SearchRanges, TwoRangesFindEveryDeviceInThemOnce)
{
    ChildProcess sim;
    ASSERT_TRUE(sim.Start(Argv(FirstDevice, DeviceCount)));
    const std::uint16_t port = WaitUntilReady(sim, 60000);
    ASSERT_NE(port, 0);
    setenv("PELRIN_DEVICE_PORT", std::to_string(port).c_str(), 1);
    setenv("PELRIN_DISCOVERY_ADDRS", "127.0.1.0/24, 127.0.9.0/24", 1);

    auto table = std::make_unique<DeviceTable>();
    const int found = Search(table.get(), 1000);
    setenv("PELRIN_DISCOVERY_ADDRS", "127.255.255.255", 1);

    std::set<std::string> expected;
    for (int i = 0; i < DeviceCount; ++i) {
        if (InSearchedRanges(FirstDevice + static_cast<std::uint32_t>(i))) {
            expected.insert(ConvsimProcess::MacText(i) + " " +
                            netaddr::FormatIpv4(FirstDevice + static_cast<std::uint32_t>(i)));
        }
    }
    ASSERT_EQ(expected.size(), 25u);
    std::set<std::string> seen;
    for (int i = 0; i < found; ++i) {
        const DeviceEntry& e = table->entries[i];
        EXPECT_TRUE(seen.insert(std::string(e.macText) + " " + e.ipText).second) << e.macText;
    }
    EXPECT_EQ(seen, expected);
}

// Counts what reaches a protocol port of its own on every loopback address, by the
// kernel's receive time.
class SweepCounter
{
public:
    SweepCounter()
    {
        const int on = 1;
        setsockopt(m_held.Fd(), SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);
        const int buffer = 8 << 20;
        if (setsockopt(m_held.Fd(), SOL_SOCKET, SO_RCVBUFFORCE, &buffer, sizeof buffer) != 0) {
            setsockopt(m_held.Fd(), SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
        }
        m_thread = std::thread([this] { Run(); });
    }
    ~SweepCounter() { Stop(); }

    // Waits until count datagrams arrived (or a generous deadline), then stops counting.
    void StopAt(std::size_t count)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (m_count < count && std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        Stop();
    }
    // The port, -1 when none could be had.
    int Port() const { return m_held.Port(); }

    // The most datagrams that arrived within any one second.
    std::size_t MostInOneSecond()
    {
        std::sort(m_arrivals.begin(), m_arrivals.end());
        std::size_t most = 0;
        std::size_t from = 0;
        for (std::size_t to = 0; to < m_arrivals.size(); ++to) {
            while (m_arrivals[to] - m_arrivals[from] >= 1'000'000'000) {
                ++from;
            }
            most = std::max(most, to - from + 1);
        }
        return most;
    }
    std::size_t Total() const { return m_arrivals.size(); }

private:
    void Stop()
    {
        m_stop = true;
        if (m_thread.joinable()) {
            m_thread.join();
        }
    }

    void Run()
    {
        char data[1024];
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(timespec))];
        while (!m_stop) {
            pollfd pfd{m_held.Fd(), POLLIN, 0};
            if (poll(&pfd, 1, 50) <= 0) {
                continue;
            }
            iovec io{data, sizeof data};
            msghdr message{};
            message.msg_iov = &io;
            message.msg_iovlen = 1;
            message.msg_control = control;
            message.msg_controllen = sizeof control;
            if (recvmsg(m_held.Fd(), &message, MSG_DONTWAIT) < 0) {
                continue;
            }
            for (cmsghdr* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
                if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_TIMESTAMPNS) {
                    timespec at{};
                    std::memcpy(&at, CMSG_DATA(c), sizeof at);
                    m_arrivals.push_back(static_cast<long long>(at.tv_sec) * 1'000'000'000 +
                                         at.tv_nsec);
                    ++m_count;
                }
            }
        }
    }

    HeldUdpPort m_held;
    std::atomic<bool> m_stop{false};
    std::atomic<std::size_t> m_count{0};
    std::vector<long long> m_arrivals;
    std::thread m_thread;
};

// convsim holds the protocol port on every address, so the sweep is counted here, where
// nothing else listens on that port.
TEST(SearchRanges, ASixteenIsSweptOnceUnderItsRate)
{
    SweepCounter counter;
    ASSERT_GT(counter.Port(), 0);
    setenv("PELRIN_DEVICE_PORT", std::to_string(counter.Port()).c_str(), 1);
    setenv("PELRIN_DISCOVERY_ADDRS", "127.0.0.0/16", 1);
    auto table = std::make_unique<DeviceTable>();
    EXPECT_EQ(Search(table.get(), 1000), 0);
    setenv("PELRIN_DISCOVERY_ADDRS", "127.255.255.255", 1);
    counter.StopAt(65534);
    // A second may hold one burst more than the rate, and a little for timestamp jitter.
    constexpr std::size_t Limit = setting::SendPacer::RatePerSecond * 102 / 100;
    EXPECT_LE(counter.MostInOneSecond(), Limit);
    EXPECT_EQ(counter.Total(), 65534u);
}

TEST(SearchRanges, ASixteenSweepFindsTheDevicesInIt)
{
    ChildProcess sim;
    ASSERT_TRUE(sim.Start(Argv(0x7F00C801, 5)));
    const std::uint16_t port = WaitUntilReady(sim, 30000);
    ASSERT_NE(port, 0);
    setenv("PELRIN_DEVICE_PORT", std::to_string(port).c_str(), 1);
    setenv("PELRIN_DISCOVERY_ADDRS", "127.0.0.0/16", 1);
    auto table = std::make_unique<DeviceTable>();
    EXPECT_EQ(Search(table.get(), 1000), 5);
    setenv("PELRIN_DISCOVERY_ADDRS", "127.255.255.255", 1);
}

} // namespace
