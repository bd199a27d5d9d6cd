// The QueryBus reply walk against well-formed and hostile chains.
#include "vports/BusReplyWalk.h"

#include "core/Utf16Text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// Builds a reply byte by byte. An entry is two 32-bit words, the distance from this entry to the
// next and the distance from this entry to its name, with the name as UTF-16 text behind them. The
// methods return the chain so that calls can be strung together.
struct Chain
{
    std::vector<unsigned char> bytes;

    Chain& Word(std::uint32_t value)
    {
        // Lowest byte first: 20 becomes 14 00 00 00 in hexadecimal.
        for (int i = 0; i < 4; ++i) {
            bytes.push_back(static_cast<unsigned char>(value >> (8 * i)));
        }
        return *this;
    }
    Chain& Name(std::u16string_view name, bool terminate = true)
    {
        for (const char16_t unit : name) {
            bytes.push_back(static_cast<unsigned char>(unit));
            bytes.push_back(static_cast<unsigned char>(unit >> 8));
        }
        if (terminate) {
            bytes.push_back(0);
            bytes.push_back(0);
        }
        return *this;
    }
};

struct Walked
{
    bool ok;
    std::vector<std::string> names;
};

// The callback accepts each name, so the walk ends only by itself. Names collected before a
// failure are kept, which lets a test check both the result and how far the walk came.
Walked Walk(const std::vector<unsigned char>& bytes)
{
    Walked walked{};
    walked.ok = WalkBusReply(bytes.data(), bytes.size(), [&](std::u16string_view name) {
        walked.names.push_back(utf16::ToUtf8(name));
        return true;
    });
    return walked;
}

// The entries start at 0, 20, 28 and 48. The one at 20 has name offset 0 and yields no name; the
// one at 28 has its name at 28 + 8 = 36 and leads on to 28 + 20 = 48.
TEST(BusReplyWalkTest, ReadsEveryNamedEntryUpToTheClosingOne)
{
    Chain chain;
    chain.Word(20).Word(8).Name(u"COM5").Word(0).Word(0); // 8 + 10 bytes, padded to 20
    chain.bytes.resize(20);
    chain.Word(8).Word(0); // an entry without a name
    chain.Word(20).Word(8).Name(u"CON5");
    chain.bytes.resize(48);
    chain.Word(0).Word(8).Name(u"LAST"); // ends the chain: its name is not read
    const Walked walked = Walk(chain.bytes);
    EXPECT_TRUE(walked.ok);
    EXPECT_EQ(walked.names, (std::vector<std::string>{"COM5", "CON5"}));
}

// A sound entry of 20 bytes, then the 8-byte header of a second one whose next offset the caller
// picks; the buffer ends at 28.
std::vector<unsigned char> GoodEntryThen(std::uint32_t next)
{
    Chain chain;
    chain.Word(20).Word(8).Name(u"COM5");
    chain.bytes.resize(20);
    chain.Word(next).Word(0);
    return chain.bytes;
}

TEST(BusReplyWalkTest, DamagedChainsStopInsideTheBuffer)
{
    const struct
    {
        const char* what;
        std::vector<unsigned char> bytes;
        // Names expected before the damage is met. With next at 0xFFFFFFF0 the second entry, at
        // 20, would lead to 4 in 32-bit arithmetic, back inside the buffer, so the sum must not be
        // allowed to wrap. The 200-unit name is terminated inside the buffer and is still not
        // handed on.
        std::vector<std::string> names;
    } cases[] = {
        {"empty buffer", {}, {}},
        {"header cut short", {0, 0, 0}, {}},
        {"next entry beyond the end", Chain().Word(1000).Word(0).bytes, {}},
        {"next entry's header cut", Chain().Word(8).Word(0).Word(0).bytes, {}},
        {"name beyond the end", Chain().Word(8).Word(9).bytes, {}},
        {"name offset wraps around", Chain().Word(8).Word(0xFFFFFFF8).Word(0).Word(0).bytes, {}},
        {"name without NUL", Chain().Word(16).Word(8).Name(u"COM5", false).bytes, {}},
        {"name too long", Chain().Word(8).Word(8).Name(std::u16string(200, u'A')).bytes, {}},
        {"good entry, then next beyond", GoodEntryThen(0x7FFFFFFF), {"COM5"}},
        {"good entry, then next wraps", GoodEntryThen(0xFFFFFFF0), {"COM5"}},
    };
    for (const auto& c : cases) {
        const Walked walked = Walk(c.bytes);
        EXPECT_FALSE(walked.ok) << c.what;
        EXPECT_EQ(walked.names, c.names) << c.what;
    }
}

TEST(BusReplyWalkTest, ATinyNextOffsetStillEnds)
{
    // Entries one byte apart overlap, but offsets only grow: the walk ends at the buffer.
    std::vector<unsigned char> bytes(64, 1);
    EXPECT_FALSE(
        WalkBusReply(bytes.data(), bytes.size(), [](std::u16string_view) { return true; }));
}

TEST(BusReplyWalkTest, TheCallerCanStopEarly)
{
    Chain chain;
    for (int i = 0; i < 3; ++i) {
        // Makes 22 bytes, which the resize cuts to 20; the name and its NUL end at 18 and stay
        // whole.
        chain.Word(20).Word(8).Name(u"COM5").Word(0);
        chain.bytes.resize(static_cast<std::size_t>(20 * (i + 1)));
    }
    chain.Word(0).Word(0);
    int seen = 0;
    // The callback returns false at the second of three names. Stopping on request still counts as
    // success, unlike a damaged chain.
    EXPECT_TRUE(WalkBusReply(chain.bytes.data(), chain.bytes.size(),
                             [&](std::u16string_view) { return ++seen < 2; }));
    EXPECT_EQ(seen, 2);
}

} // namespace
