// The daemon's and library's parts that need no running daemon: the pair record, the
// control protocol, the QueryBus records and the relay buffer on a real pty.
#include "core/UniqueFd.h"
#include "platform/vspd/common/BusRecords.h"
#include "platform/vspd/daemon/PairStore.h"
#include "platform/vspd/daemon/RelayBuffer.h"
#include "platform/vspd/vspdctl.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Feeds the parts hand-made input and compares exact results, with no state shared between tests.
// The pair file tests write into a temporary directory of their own. For bus requests, Request
// builds the eight header bytes and the tests vary the claimed size, the real size and the name
// behind them. The relay test needs a real pty, because the status bytes it looks for come from
// the kernel's packet mode.
TEST(PairStoreTest, KeepsValidLinesAndSkipsDamagedOnes)
{
    TempDir dir;
    const std::string path = dir.File("pairs");
    {
        std::ofstream out(path, std::ios::binary);
        // The explicit length of 14 keeps the NUL and the "junk" behind it in the line; a plain
        // literal would stop at the NUL and leave the valid "COM9 CON9".
        out << "COM5 CON5\n"
            << "COM6\n"
            << "../x CON7\n"
            << "COM8 COM8\n"
            << std::string("COM9 CON9\0junk", 14) << "\n"
            << "\n"
            << "COM10 CON10"; // no final newline
    }
    vspd::PairNames pairs;
    std::vector<std::string> skipped;
    ASSERT_TRUE(vspd::LoadPairs(path, pairs, &skipped));
    const vspd::PairNames expected = {{"COM5", "CON5"}, {"COM10", "CON10"}};
    EXPECT_EQ(pairs, expected);
    // The lone name, the path, the name paired with itself and the line with a NUL. The blank line
    // is neither loaded nor counted.
    EXPECT_EQ(skipped.size(), 4u);
}

TEST(PairStoreTest, SavesAndLoadsBackAndAMissingFileIsAnEmptyBus)
{
    TempDir dir;
    vspd::PairNames pairs;
    ASSERT_TRUE(vspd::LoadPairs(dir.File("none"), pairs));
    EXPECT_TRUE(pairs.empty());
    const vspd::PairNames saved = {{"COM3", "CON3"}, {"COM12", "CON12"}};
    ASSERT_TRUE(vspd::SavePairs(dir.File("pairs"), saved));
    ASSERT_TRUE(vspd::LoadPairs(dir.File("pairs"), pairs));
    EXPECT_EQ(pairs, saved);
    std::string error;
    // The directory "missing" does not exist, so the save has to fail and give a reason.
    EXPECT_FALSE(vspd::SavePairs(dir.File("missing/pairs"), saved, &error));
    EXPECT_FALSE(error.empty());
}

// Writes size and code low byte first at offsets 0 and 4, so 264 becomes 08 01 00 00. The buffer's
// real length is bytes, which may contradict size; below 8 the header is not written, as it would
// run past the end.
std::vector<unsigned char> Request(std::uint32_t size, std::uint32_t code, std::size_t bytes)
{
    std::vector<unsigned char> request(bytes, 0);
    for (int i = 0; i < 4 && bytes >= 8; ++i) {
        request[static_cast<std::size_t>(i)] = static_cast<unsigned char>(size >> (8 * i));
        request[static_cast<std::size_t>(4 + i)] = static_cast<unsigned char>(code >> (8 * i));
    }
    return request;
}

TEST(BusRecordsTest, RequestsAreCheckedAgainstTheirSize)
{
    // A port request is 264 bytes: the 8 of the header and 256 for the name. The refused rows have
    // fewer bytes than a header, a port request without its name field, a claim of 264 with 100
    // given, an unlisted code, and a size far beyond the buffer.
    const struct
    {
        std::uint32_t sizeField;
        std::uint32_t code;
        std::size_t given;
        bool valid;
    } cases[] = {
        {8, VSPD_QUERY_LIST, 8, true},           {264, VSPD_QUERY_PORT, 264, true},
        {8, VSPD_QUERY_LIST, 4, false},          {8, VSPD_QUERY_PORT, 8, false},
        {264, VSPD_QUERY_PORT, 100, false},      {8, 3, 8, false},
        {0xFFFFFFFF, VSPD_QUERY_LIST, 8, false},
    };
    for (const auto& c : cases) {
        const auto request = Request(c.sizeField, c.code, c.given);
        vspd::BusRequest parsed;
        EXPECT_EQ(
            vspd::ParseBusRequest(request.data(), static_cast<std::uint32_t>(c.given), parsed),
            c.valid)
            << c.sizeField << " " << c.code << " " << c.given;
    }
    vspd::BusRequest parsed;
    EXPECT_FALSE(vspd::ParseBusRequest(nullptr, 264, parsed));
}

TEST(BusRecordsTest, PortNameIsReadAsUtf16WithinItsField)
{
    auto request = Request(264, VSPD_QUERY_PORT, 264);
    // The last character is outside ASCII and is expected back as a question mark. Its unit 0x4E32
    // goes to offsets 16 and 17 as 32 4E, and the zeros left behind it end the name.
    const std::u16string name = u"COM5\u4E32";
    for (std::size_t i = 0; i < name.size(); ++i) {
        request[8 + 2 * i] = static_cast<unsigned char>(name[i]);
        request[9 + 2 * i] = static_cast<unsigned char>(name[i] >> 8);
    }
    vspd::BusRequest parsed;
    ASSERT_TRUE(vspd::ParseBusRequest(request.data(), 264, parsed));
    EXPECT_EQ(parsed.name, "COM5?");
    // 128 units with no NUL: read to the end of the field, not beyond.
    std::fill(request.begin() + 8, request.end(), 'A');
    ASSERT_TRUE(vspd::ParseBusRequest(request.data(), 264, parsed));
    // The fill makes each unit 0x4141; the 256 bytes are 128 units, and each must give one
    // character.
    EXPECT_EQ(parsed.name.size(), 128u);
}

TEST(BusRecordsTest, ReplyChainHasTheDocumentedLayout)
{
    const std::vector<std::string> names = {"COM5", "CON5"};
    const std::size_t size = vspd::BusReplySize(names);
    // Each name takes 8 bytes of header, 10 for four characters and a NUL in UTF-16, and 2 of
    // padding; 8 zero bytes close the chain.
    EXPECT_EQ(size, 20u + 20u + 8u);
    // Filled with a nonzero value so that padding or an end record the writer left untouched fails
    // the comparisons with zero.
    std::vector<unsigned char> reply(size, 0xEE);
    vspd::WriteBusReply(names, reply.data());
    const unsigned char first[20] = {20,  0, 0,   0, 8,   0, 0, 0, 'C', 0,
                                     'O', 0, 'M', 0, '5', 0, 0, 0, 0,   0};
    EXPECT_TRUE(std::equal(std::begin(first), std::end(first), reply.begin()));
    // The second entry starts at 20 and its name at 28, so the third letter of CON5 is at 32.
    EXPECT_EQ(reply[32], 'N');
    EXPECT_TRUE(std::all_of(reply.end() - 8, reply.end(), [](unsigned char b) { return b == 0; }));
}

// A pty whose master is in packet mode, as the daemon keeps the application's end.
struct PacketPty
{
    // The slave opens only after the master is granted, unlocked and in packet mode, so a valid
    // slave tells a test that those steps worked.
    PacketPty()
    {
        master.Reset(posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
        int on = 1;
        if (master.Get() >= 0 && grantpt(master.Get()) == 0 && unlockpt(master.Get()) == 0 &&
            ioctl(master.Get(), TIOCPKT, &on) == 0) {
            slave.Reset(open(ptsname(master.Get()), O_RDWR | O_NOCTTY | O_CLOEXEC));
        }
        termios raw{};
        if (slave.Get() >= 0 && tcgetattr(slave.Get(), &raw) == 0) {
            // Without raw mode the terminal would process the bytes, for instance turning a
            // newline into two characters.
            cfmakeraw(&raw);
            (void)tcsetattr(slave.Get(), TCSANOW, &raw);
        }
    }
    UniqueFd master;
    UniqueFd slave;
};

TEST(RelayBufferTest, AFullBufferStillTakesAStatusButNoData)
{
    PacketPty pty;
    ASSERT_GE(pty.slave.Get(), 0);
    std::uint8_t status = 0;
    vspd::RelayBuffer settle(16);
    // Takes waiting status reports until a fill fails or brings no status. The master does not
    // block, so an empty one ends the loop; a report left over would come in place of the 16 data
    // bytes expected below.
    while (settle.FillFromPacketMaster(pty.master.Get(), &status) >= 0 && status != 0) {
        settle.Clear(); // what the raw settings reported
    }
    // These 36 bytes exceed the buffer's 16, so 20 are still waiting when it is full.
    const std::string sent = "0123456789abcdefghijklmnopqrstuvwxyz";
    ASSERT_EQ(write(pty.slave.Get(), sent.data(), sent.size()), static_cast<ssize_t>(sent.size()));
    tcdrain(pty.slave.Get());

    vspd::RelayBuffer buffer(16);
    ASSERT_EQ(buffer.FillFromPacketMaster(pty.master.Get(), &status), 16);
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(buffer.Full());
    // Full, with data waiting: returns at once, taking nothing.
    EXPECT_EQ(buffer.FillFromPacketMaster(pty.master.Get(), &status), 0);
    EXPECT_EQ(status, 0);

    ASSERT_EQ(tcflush(pty.slave.Get(), TCOFLUSH), 0); // reported on the master as a status
    EXPECT_EQ(buffer.FillFromPacketMaster(pty.master.Get(), &status), 0);
    // A fill of 0 bytes also came from the full buffer above; only the status tells the two apart.
    // The bit is tested alone because the kernel may set others with it.
    EXPECT_NE(status & TIOCPKT_FLUSHWRITE, 0);
}

} // namespace
