#include "core/Ipv4Text.h"
#include "devices/AddressText.h"
#include "devices/DeviceRecords.h"
#include "platform/setting/setting.h"
#include "protocols/device/DeviceProtocol.h"
#include "tests/support/ConvsimProcess.h"
#include "tests/support/HeldPort.h"
#include "tests/support/RawUdpSocket.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cstring>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Budgets for calls that should get an answer. Where silence is expected the tests pass 250 or 300
// ms instead, because such a call has to wait its timeout out.
constexpr int GetTimeoutMs = 2000;
constexpr int SetTimeoutMs = 3000;

// Compares the half-open byte range from..to of two settings blocks by offset, so bytes without a
// field of their own count too. It needs from <= to <= sizeof(ConverterSettings): with from above
// to, the unsigned length would wrap to a huge value.
bool SameBytes(const ConverterSettings& a, const ConverterSettings& b, std::size_t from,
               std::size_t to)
{
    return std::memcmp(reinterpret_cast<const char*>(&a) + from,
                       reinterpret_cast<const char*>(&b) + from, to - from) == 0;
}

// Searches until the device with this MAC answers, for devices that are restarting.
bool FindDevice(const std::string& mac, DeviceEntry* found, int attempts = 20)
{
    // A table has room for DeviceTableCapacity entries, so it is kept on the heap and reused for
    // each attempt.
    auto table = std::make_unique<DeviceTable>();
    // One attempt is a 500 ms search, so with the default of 20 a device that stays away costs
    // about 10 s before the result is false.
    for (int a = 0; a < attempts; ++a) {
        const int n = FindConverter(table->entries, DeviceTableCapacity, 1, 500);
        for (int i = 0; i < n; ++i) {
            if (mac == table->entries[i].macText) {
                *found = table->entries[i];
                return true;
            }
        }
    }
    // The caller's *found is written only on a match and keeps its old content here.
    return false;
}

TEST(DeviceCalls, SettingsRoundTripKeepsTheUntouchedBytes)
{
    // Three devices are started and the middle one is edited, which leaves a neighbour to check
    // for changes at the end.
    ConvsimProcess sim;
    ASSERT_TRUE(sim.Start(3));
    const DeviceEntry entry = sim.Entry(1);
    ConverterSettings read{};
    ASSERT_EQ(GetConvSetting(&entry, &read, 1, GetTimeoutMs), 1);
    EXPECT_STREQ(read.ipText, sim.IpText(1).c_str());
    EXPECT_EQ(read.workMode, WorkModeTcpServer);
    EXPECT_EQ(read.baudRate, 115200);
    // The emulator's filler is there to be carried: never zero.
    EXPECT_NE(read.untouched120[0], 0);
    // The block's far end is probed as well: 400 + 199 = 599, the last byte of the final range
    // compared below.
    EXPECT_NE(read.untouched400[199], 0);

    // The edit starts from the block just read, so bytes this test doesn't know about go back as
    // they came. Starting from a zeroed block would wipe them on the device.
    ConverterSettings edited = read;
    edited.workMode = WorkModeUdp;
    edited.localPort = 7001;
    edited.remotePort = 7002;
    edited.baudRate = 9600;
    edited.byteTimeoutMs = 50;
    edited.maxPacketLength = 512;
    edited.tarvikMode = 1;
    fields::WriteAddressField(edited.maskText, 0xFFFF0000);
    fields::WriteAddressField(edited.gatewayText, 0x7F000001);
    ASSERT_EQ(SetConvSetting(&entry, &edited, 1, SetTimeoutMs), 1);

    ConverterSettings again{};
    ASSERT_EQ(GetConvSetting(&entry, &again, 1, GetTimeoutMs), 1);
    EXPECT_EQ(std::memcmp(&again, &edited, sizeof again), 0);
    // These ranges are compared with the first read, not with the block that was sent. If a field
    // write above had spilled into its neighbours, the comparison with edited would still pass,
    // but these would fail.
    EXPECT_TRUE(SameBytes(again, read, 120, 372));
    EXPECT_TRUE(SameBytes(again, read, 376, 392));
    EXPECT_TRUE(SameBytes(again, read, 400, 600));
    // The neighbours keep their own settings.
    const DeviceEntry other = sim.Entry(2);
    ConverterSettings neighbour{};
    ASSERT_EQ(GetConvSetting(&other, &neighbour, 1, GetTimeoutMs), 1);
    EXPECT_EQ(neighbour.baudRate, 115200);
}

TEST(DeviceCalls, FailedReadLeavesTheBlockAsItWas)
{
    // Nobody answers on the held port, so the read below can end only by its 250 ms timeout.
    const HeldUdpPort silent;
    setenv("PELRIN_DEVICE_PORT", std::to_string(silent.Port()).c_str(), 1);
    const DeviceEntry entry = MakeEntry("127.0.0.1", "02-50-4C-00-00-01");
    ConverterSettings block;
    // A non-zero pattern tells an untouched block from one that the failed call cleared.
    std::memset(&block, 0x3C, sizeof block);
    EXPECT_EQ(GetConvSetting(&entry, &block, 1, 250), 0);
    const auto* bytes = reinterpret_cast<const unsigned char*>(&block);
    EXPECT_TRUE(
        std::all_of(bytes, bytes + sizeof block, [](unsigned char b) { return b == 0x3C; }));
}

TEST(DeviceCalls, PasswordSetThenReadBack)
{
    ConvsimProcess sim;
    ASSERT_TRUE(sim.Start(1, {"--password", "factory"}));
    const DeviceEntry entry = sim.Entry(0);
    // 16 password bytes and the closing NUL.
    char buffer[17] = {};
    ASSERT_EQ(GetConvPassword(&entry, buffer, sizeof buffer, 1, GetTimeoutMs), 1);
    EXPECT_STREQ(buffer, "factory");

    // The three cases are a password that fills all 16 bytes, an empty one, and four bytes above
    // 0x7F that must come back unchanged.
    for (const char* password : {"0123456789abcdef", "", "\xC3\xDC\xC2\xEB"}) {
        char next[17] = {};
        // strncpy adds no NUL after copying 16 characters. The zeroed 17th byte of next is what
        // ends the longest password.
        std::strncpy(next, password, 16);
        ASSERT_EQ(SetConvPassword(&entry, next, 1, GetTimeoutMs), 1) << password;
        // Zeros left from an earlier round could pass for zeros written by the call, so the buffer
        // is dirtied first.
        std::memset(buffer, 0x55, sizeof buffer);
        ASSERT_EQ(GetConvPassword(&entry, buffer, sizeof buffer, 1, GetTimeoutMs), 1);
        EXPECT_STREQ(buffer, password);
        // The rest of the buffer is zeroed, up to its capacity.
        EXPECT_EQ(buffer[16], '\0');
    }
}

TEST(DeviceCalls, PasswordBufferTooSmallOrUnterminatedIsRefused)
{
    ConvsimProcess sim;
    ASSERT_TRUE(sim.Start(1, {"--password", "longerthan8"}));
    const DeviceEntry entry = sim.Entry(0);
    // The stored password has 11 characters and needs 12 bytes with its NUL. The call must refuse,
    // not cut it to fit, and must leave all 8 bytes as they were.
    char small[8];
    std::memset(small, 'k', sizeof small);
    EXPECT_EQ(GetConvPassword(&entry, small, sizeof small, 1, GetTimeoutMs), 0);
    EXPECT_EQ(std::string(small, sizeof small), std::string(8, 'k'));

    char unterminated[17];
    std::memset(unterminated, 'x', sizeof unterminated);
    EXPECT_EQ(SetConvPassword(&entry, unterminated, 1, GetTimeoutMs), 0);
    // Return value 0 alone would not show that the device kept its password, so it is read back.
    char buffer[17] = {};
    ASSERT_EQ(GetConvPassword(&entry, buffer, sizeof buffer, 1, GetTimeoutMs), 1);
    EXPECT_STREQ(buffer, "longerthan8");
}

TEST(DeviceCalls, TraceNeverShowsThePassword)
{
    ConvsimProcess sim;
    ASSERT_TRUE(sim.Start(1, {"--password", "Factory-Secret"}));
    const DeviceEntry entry = sim.Entry(0);
    setenv("PELRIN_SETTING_DEBUG", "1", 1);
    testing::internal::CaptureStderr();
    char next[17] = "Sekrit-Pass-42";
    // Both results are kept and asserted only after the capture has ended and the variable is
    // unset. An ASSERT here would return from the test with stderr still captured and tracing
    // still on.
    const int set = SetConvPassword(&entry, next, 1, GetTimeoutMs);
    char buffer[17] = {};
    const int get = GetConvPassword(&entry, buffer, sizeof buffer, 1, GetTimeoutMs);
    const std::string trace = testing::internal::GetCapturedStderr();
    unsetenv("PELRIN_SETTING_DEBUG");
    ASSERT_EQ(set, 1);
    ASSERT_EQ(get, 1);
    // Proves that tracing was on. With an empty trace the two checks below would pass without
    // showing anything.
    EXPECT_NE(trace.find("setting: "), std::string::npos);
    // Searching for the first part of the new password also catches a trace that prints it
    // shortened.
    EXPECT_EQ(trace.find("Sekrit"), std::string::npos) << trace;
    EXPECT_EQ(trace.find("Factory-Secret"), std::string::npos) << trace;
}

TEST(DeviceCalls, ResetSilencesTheDeviceThenItAnswersWithItsNewSettings)
{
    ConvsimProcess sim;
    // The 300 ms read that follows the reset fits inside these 1500 ms, while the repeated
    // searches in FindDevice go on long enough to see the device return.
    ASSERT_TRUE(sim.Start(2, {"--reset-ms", "1500"}));
    const DeviceEntry entry = sim.Entry(0);
    ConverterSettings settings{};
    ASSERT_EQ(GetConvSetting(&entry, &settings, 1, GetTimeoutMs), 1);
    const std::uint32_t newIp = sim.FirstIp() + 100;
    fields::WriteAddressField(settings.ipText, newIp);
    settings.localPort = 0; // any free port, recorded by the device
    settings.baudRate = 38400;
    ASSERT_EQ(SetConvSetting(&entry, &settings, 1, SetTimeoutMs), 1);
    // Stored, not yet in effect: the device still answers at its old address.
    ConverterSettings stored{};
    ASSERT_EQ(GetConvSetting(&entry, &stored, 1, GetTimeoutMs), 1);
    EXPECT_EQ(stored.baudRate, 38400);

    ASSERT_EQ(ResetConverter(&entry, 1, 1000), 1);
    ConverterSettings during{};
    EXPECT_EQ(GetConvSetting(&entry, &during, 1, 300), 0);

    DeviceEntry moved{};
    // The MAC is the only key that survives the move: entry still holds the old address, so the
    // device has to be searched for again.
    ASSERT_TRUE(FindDevice(ConvsimProcess::MacText(0), &moved));
    EXPECT_EQ(std::string(moved.ipText), netaddr::FormatIpv4(newIp));
    ConverterSettings after{};
    ASSERT_EQ(GetConvSetting(&moved, &after, 1, GetTimeoutMs), 1);
    EXPECT_EQ(after.baudRate, 38400);
    EXPECT_GT(after.localPort, 0);
    EXPECT_EQ(GetConvSetting(&entry, &during, 1, 300), 0) << "the old address is gone";

    // Its TCP server now listens at the new address and port.
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in server{};
    server.sin_family = AF_INET;
    // newIp and localPort are host-order integers, and the socket address needs both in network
    // order. A completed connect is proof enough; no data is sent.
    server.sin_addr.s_addr = htonl(newIp);
    server.sin_port = htons(static_cast<std::uint16_t>(after.localPort));
    EXPECT_EQ(connect(fd, reinterpret_cast<const sockaddr*>(&server), sizeof server), 0);
    close(fd);
}

TEST(DeviceCalls, GetSucceedsWithinItsTimeoutDespiteLoss)
{
    ConvsimProcess sim;
    // At this loss rate a call that sent its request just once would be likely to fail in one of
    // the five rounds, so passing depends on resending within the 2000 ms.
    ASSERT_TRUE(sim.Start(1, {"--loss", "0.3"}));
    const DeviceEntry entry = sim.Entry(0);
    for (int i = 0; i < 5; ++i) {
        ConverterSettings settings{};
        EXPECT_EQ(GetConvSetting(&entry, &settings, 1, GetTimeoutMs), 1) << "get " << i;
        EXPECT_STREQ(settings.ipText, sim.IpText(0).c_str());
    }
}

TEST(DeviceCalls, ARetransmittedSetIsAppliedOnce)
{
    ConvsimProcess sim;
    ASSERT_TRUE(sim.Start(1));
    const DeviceEntry entry = sim.Entry(0);
    ConverterSettings first{};
    ASSERT_EQ(GetConvSetting(&entry, &first, 1, GetTimeoutMs), 1);
    first.baudRate = 9600;

    // The request is built by hand because SetConvSetting gives no control over the transaction
    // ID, and a retransmission has to repeat it.
    devproto::Message request;
    request.opcode = devproto::Opcode::SetSettings;
    request.transactionId = 0x5E75E7;
    request.macText = ConvsimProcess::MacText(0);
    request.payload.assign(reinterpret_cast<const char*>(&first), sizeof first);
    const std::string datagram = devproto::Encode(request);
    RawUdpSocket client;
    ASSERT_TRUE(client.Open(INADDR_ANY, 0));
    // Sends the same encoded bytes through the same socket each time, so a repeat matches in
    // content, source address and port. It yields true only for a reply that decodes, carries this
    // transaction ID and reports Ok.
    const auto replay = [&] {
        std::string reply;
        devproto::Message decoded;
        return client.SendTo(datagram, sim.FirstIp(), sim.Port()) && client.Receive(&reply, 2000) &&
               devproto::Decode(reply.data(), reply.size(), &decoded) && decoded.reply &&
               decoded.transactionId == request.transactionId &&
               decoded.status == devproto::Status::Ok;
    };
    ASSERT_TRUE(replay());

    // A different set comes between the two replays. If the repeat were applied again, the final
    // read would give 9600 instead of 19200.
    ConverterSettings second = first;
    second.baudRate = 19200;
    ASSERT_EQ(SetConvSetting(&entry, &second, 1, SetTimeoutMs), 1);
    // The first set comes again, as a retransmission would: acknowledged, not applied.
    ASSERT_TRUE(replay());
    ConverterSettings now{};
    ASSERT_EQ(GetConvSetting(&entry, &now, 1, GetTimeoutMs), 1);
    EXPECT_EQ(now.baudRate, 19200);
}

TEST(DeviceCalls, SettingsTheDeviceRefusesFailAndChangeNothing)
{
    ConvsimProcess sim;
    ASSERT_TRUE(sim.Start(1));
    const DeviceEntry entry = sim.Entry(0);
    ConverterSettings settings{};
    ASSERT_EQ(GetConvSetting(&entry, &settings, 1, GetTimeoutMs), 1);
    ConverterSettings outside = settings;
    fields::WriteAddressField(outside.ipText, 0xC0A80107);
    outside.baudRate = 1200;
    EXPECT_EQ(SetConvSetting(&entry, &outside, 1, SetTimeoutMs), 0);
    ConverterSettings client = settings;
    client.workMode = WorkModeTcpClient;
    fields::WriteAddressField(client.remoteIpText, 0x08080808);
    EXPECT_EQ(SetConvSetting(&entry, &client, 1, SetTimeoutMs), 0);
    // DHCP on: the address field is not used, so anything there is taken.
    ConverterSettings dhcp = outside;
    // The field is inverted: 0 turns DHCP on. The copy still holds the address and baud rate that
    // were refused a moment ago, so this flag alone decides the outcome.
    dhcp.dhcpOff = 0;
    EXPECT_EQ(SetConvSetting(&entry, &dhcp, 1, SetTimeoutMs), 1);
    ConverterSettings now{};
    ASSERT_EQ(GetConvSetting(&entry, &now, 1, GetTimeoutMs), 1);
    EXPECT_EQ(std::memcmp(&now, &dhcp, sizeof now), 0);
}

TEST(DeviceCalls, AnEntryThatIsNotAStrictAddressReachesNoSocket)
{
    RawUdpSocket listener; // catches anything sent to any loopback address on the port
    ASSERT_TRUE(listener.Open(INADDR_ANY, 0));
    const std::uint16_t port = listener.Port();
    setenv("PELRIN_DEVICE_PORT", std::to_string(port).c_str(), 1);
    const char* texts[] = {"",           "127.1",      "0x7f.0.0.1", "127.000.0.1", "2130706433",
                           "127.0.0.1 ", " 127.0.0.1", "localhost",  "127.0.0.1\n", "127.0.0.1;x",
                           "-1.0.0.1"};
    for (const char* ip : texts) {
        const DeviceEntry entry = MakeEntry(ip, "02-50-4C-00-00-01");
        ConverterSettings block{};
        char password[17] = {};
        // A timeout would return 0 as well, so these checks can't tell a refusal from an
        // unanswered request. The marker at the end of the test can.
        EXPECT_EQ(GetConvSetting(&entry, &block, 1, 3000), 0) << ip;
        EXPECT_EQ(SetConvSetting(&entry, &block, 1, 3000), 0) << ip;
        EXPECT_EQ(GetConvPassword(&entry, password, 17, 1, 3000), 0) << ip;
        EXPECT_EQ(SetConvPassword(&entry, password, 1, 3000), 0) << ip;
        EXPECT_EQ(ResetConverter(&entry, 1, 3000), 0) << ip;
    }
    // A 20-byte ipText without NUL: the field ends at its width.
    DeviceEntry full = MakeEntry("127.0.0.1", "02-50-4C-00-00-01");
    std::memset(full.ipText + 9, '1', sizeof full.ipText - 9);
    EXPECT_EQ(ResetConverter(&full, 1, 3000), 0);
    // A bad MAC text is refused the same way.
    const DeviceEntry badMac = MakeEntry("127.0.0.1", "has space");
    EXPECT_EQ(ResetConverter(&badMac, 1, 3000), 0);

    // A marker sent now must be the first thing the listener sees.
    RawUdpSocket marker;
    ASSERT_TRUE(marker.Open(INADDR_ANY, 0));
    ASSERT_TRUE(marker.SendTo("marker", 0x7F000001, port));
    std::string first;
    // Datagrams wait on the listener in the order they arrived, so one sent by any call above
    // would come out before the marker.
    ASSERT_TRUE(listener.Receive(&first, 2000));
    EXPECT_EQ(first, "marker");
}

TEST(DeviceCalls, ADeviceIgnoresRequestsForAnotherMac)
{
    ConvsimProcess sim;
    ASSERT_TRUE(sim.Start(1));
    const DeviceEntry wrong = MakeEntry(sim.IpText(0), "02-50-4C-00-00-99");
    ConverterSettings block{};
    EXPECT_EQ(GetConvSetting(&wrong, &block, 1, 300), 0);
    EXPECT_EQ(ResetConverter(&wrong, 1, 300), 0);
    const DeviceEntry right = sim.Entry(0);
    // The same address answers once the MAC is right, which ties the silence above to the MAC and
    // not to a dead emulator.
    EXPECT_EQ(GetConvSetting(&right, &block, 1, GetTimeoutMs), 1);
}

TEST(DeviceCalls, CallerErrorsFailAtOnce)
{
    const DeviceEntry entry = MakeEntry("127.0.0.1", "02-50-4C-00-00-01");
    ConverterSettings block{};
    char buffer[17] = {};
    // Each call spoils a single argument: a null entry, block or buffer, a zero capacity, 0 where
    // the other calls pass 1, or a negative timeout.
    EXPECT_EQ(GetConvSetting(nullptr, &block, 1, 100), 0);
    EXPECT_EQ(GetConvSetting(&entry, nullptr, 1, 100), 0);
    EXPECT_EQ(SetConvSetting(&entry, nullptr, 1, 100), 0);
    EXPECT_EQ(GetConvPassword(&entry, buffer, 0, 1, 100), 0);
    EXPECT_EQ(GetConvPassword(&entry, nullptr, 17, 1, 100), 0);
    EXPECT_EQ(SetConvPassword(&entry, nullptr, 1, 100), 0);
    EXPECT_EQ(ResetConverter(&entry, 0, 100), 0);
    EXPECT_EQ(ResetConverter(&entry, 1, -1), 0);
}

} // namespace
