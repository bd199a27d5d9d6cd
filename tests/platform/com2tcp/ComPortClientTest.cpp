// RFC 2217 on the client side: the offer and its answers (RFC 1143), what is sent for
// the line settings, and how the server's commands, good and bad, are taken.
#include "platform/com2tcp/ComPortClient.h"
#include "core/ByteRing.h"
#include "protocols/telnet/TelnetCodec.h"
#include "tests/support/RingBytes.h"
#include "tests/support/TelnetBytes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Drives the telnet codec and the COM port client together without a socket: bytes go in as if
// from the server, and the tests look at the data left over, the replies in the wire ring and the
// lines logged. Taking from a ring empties it, so each check sees what came since the last one.
// Agree brings the option into force; Want stores settings and Send writes the commands for them.
// This helper wraps parameters in a subnegotiation and does not double 0xFF, so callers write the
// doubled byte themselves.
Bytes Sub(Bytes parameters)
{
    parameters.insert(parameters.begin(), {IAC, SB, COM_PORT});
    parameters.push_back(IAC);
    parameters.push_back(SE);
    return parameters;
}

LineSettings Settings(std::uint32_t baud, std::uint8_t stop, LineSettings::Flow flow)
{
    // Data bits and parity keep the defaults of LineSettings, which go out as {2, 8} and {3, 1} in
    // the tests below.
    LineSettings settings;
    settings.baud = baud;
    settings.stopBits = stop;
    settings.flow = flow;
    return settings;
}

// A codec that accepts the option for a client, as the bridge sets it up.
class ComPortTest : public testing::Test
{
protected:
    // Lines of kind Answer, about a server that keeps another value, go to m_problems and the
    // other kinds to m_info, so a test can tell them apart.
    ComPortTest()
        : m_client([this](PeerLine kind, const std::string& line) {
              (kind == PeerLine::Answer ? m_problems : m_info).push_back(line);
          })
    {
        m_codec.AcceptLocal(COM_PORT, &m_client);
    }

    // Feeds bytes from the peer one at a time (every split point); returns the data.
    Bytes FromPeer(const Bytes& in)
    {
        for (std::size_t pos = 0; pos < in.size(); ++pos) {
            EXPECT_EQ(m_codec.Decode({in.data() + pos, 1}, m_data, &m_wire), 1u);
        }
        return Take(m_data);
    }

    void Agree()
    {
        ASSERT_TRUE(m_codec.Offer(COM_PORT, m_wire));
        ASSERT_EQ(Take(m_wire), (Bytes{IAC, WILL, COM_PORT}));
        ASSERT_TRUE(FromPeer({IAC, DO, COM_PORT}).empty());
        ASSERT_TRUE(m_codec.LocalEnabled(COM_PORT));
        ASSERT_TRUE(Take(m_wire).empty()) << "the answer to an offer is not answered";
    }

    TelnetCodec m_codec;
    ComPortClient m_client;
    ByteRing m_data{1 << 12};
    ByteRing m_wire{1 << 12};
    std::vector<std::string> m_info;
    std::vector<std::string> m_problems;
};

TEST_F(ComPortTest, ARefusedOfferIsNotAnsweredAndIsNotMadeTwice)
{
    ASSERT_TRUE(m_codec.Offer(COM_PORT, m_wire));
    // False because the first offer is still unanswered; a second one would put another WILL on
    // the wire.
    EXPECT_FALSE(m_codec.Offer(COM_PORT, m_wire));
    (void)Take(m_wire);
    EXPECT_EQ(FromPeer({'a', IAC, DONT, COM_PORT, 'b', IAC, DONT, COM_PORT}), (Bytes{'a', 'b'}));
    EXPECT_FALSE(m_codec.LocalEnabled(COM_PORT));
    EXPECT_TRUE(Take(m_wire).empty());
    // A peer that echoes what it gets sends our offer back as its own, then our refusal
    // of it: the refusal is not answered, so the echo ends there.
    EXPECT_TRUE(FromPeer({IAC, WILL, COM_PORT}).empty());
    EXPECT_EQ(Take(m_wire), (Bytes{IAC, DONT, COM_PORT}));
    EXPECT_TRUE(FromPeer({IAC, DONT, COM_PORT}).empty());
    EXPECT_TRUE(Take(m_wire).empty());
}

TEST_F(ComPortTest, APeerMayStillAskForTheOptionLater)
{
    EXPECT_TRUE(FromPeer({IAC, DO, COM_PORT}).empty());
    EXPECT_EQ(Take(m_wire), (Bytes{IAC, WILL, COM_PORT}));
    // The first DONT switches the option off and is confirmed with WONT; the second finds it off
    // already and gets no answer.
    EXPECT_TRUE(FromPeer({IAC, DONT, COM_PORT, IAC, DONT, COM_PORT}).empty());
    EXPECT_EQ(Take(m_wire), (Bytes{IAC, WONT, COM_PORT}));
}

TEST_F(ComPortTest, WithoutAHandlerTheOptionIsRefused)
{
    TelnetCodec plain;
    const Bytes in{IAC, DO, COM_PORT};
    ASSERT_EQ(plain.Decode(in, m_data, &m_wire), in.size());
    EXPECT_EQ(Take(m_wire), (Bytes{IAC, WONT, COM_PORT}));
}

TEST_F(ComPortTest, SettingsGoOutWholeThenOnlyWhatChanged)
{
    Agree();
    m_client.Want(Settings(0x0001C2FF, 1, LineSettings::Flow::None)); // 0xFF is doubled
    ASSERT_TRUE(m_client.Send(m_wire));
    EXPECT_EQ(Take(m_wire), Join({Sub({1, 0x00, 0x01, 0xC2, 0xFF, 0xFF}), Sub({2, 8}), Sub({3, 1}),
                                  Sub({4, 1}), Sub({5, 1})}));
    m_client.Want(Settings(57600, 2, LineSettings::Flow::Hardware));
    ASSERT_TRUE(m_client.Send(m_wire));
    // 57600 is 0xE100. Data size and parity have not changed, so commands 2 and 3 are left out.
    EXPECT_EQ(Take(m_wire), Join({Sub({1, 0, 0, 0xE1, 0x00}), Sub({4, 2}), Sub({5, 3})}));
    ASSERT_TRUE(m_client.Send(m_wire));
    EXPECT_TRUE(Take(m_wire).empty()) << "nothing changed, nothing sent";
    m_client.Want(Settings(57600, 2, LineSettings::Flow::XonXoff));
    m_client.RequestPurge(ComPortClient::PurgeReceived);
    m_client.RequestPurge(ComPortClient::PurgeTransmit);
    ASSERT_TRUE(m_client.Send(m_wire));
    EXPECT_EQ(Take(m_wire), Join({Sub({5, 2}), Sub({12, 3})}));
}

TEST_F(ComPortTest, CommandsWaitWholeForRoom)
{
    ByteRing small(16);
    m_client.Want(Settings(9600, 1, LineSettings::Flow::None));
    // The speed command takes 10 bytes and would fit in 16, but the set of 38 goes out together or
    // not at all. A failed Send must leave the settings pending, since the next one sends the lot.
    EXPECT_FALSE(m_client.Send(small));
    EXPECT_TRUE(Take(small).empty()) << "no command goes out in part";
    EXPECT_TRUE(m_client.Send(m_wire));
    EXPECT_EQ(Take(m_wire).size(), 10u + 4 * 7); // speed in four bytes, the rest in one
}

TEST_F(ComPortTest, AnAnswerThatDiffersIsLoggedOnceAndTheDataFlows)
{
    Agree();
    m_client.Want(Settings(9600, 2, LineSettings::Flow::Hardware));
    ASSERT_TRUE(m_client.Send(m_wire));
    (void)Take(m_wire);
    // Answer codes are the command's plus 100. 0x012C is 300 against 9600 asked for, sent twice,
    // and flow control is 1 against 3; the answers for data size and stop size match and log
    // nothing.
    const Bytes answers = Join({Sub({101, 0, 0, 0x01, 0x2C}), Sub({101, 0, 0, 0x01, 0x2C}),
                                Sub({102, 8}), Sub({104, 2}), Sub({105, 1})});
    EXPECT_EQ(FromPeer(Join({{'x'}, answers, {'y'}})), (Bytes{'x', 'y'}));
    ASSERT_EQ(m_problems.size(), 2u);
    EXPECT_EQ(m_problems[0], "peer keeps speed 300 (asked for 9600)");
    EXPECT_EQ(m_problems[1], "peer keeps flow control 1 (asked for 3)");
    EXPECT_TRUE(Take(m_wire).empty());
}

TEST_F(ComPortTest, NotificationsAreLoggedOncePerChange)
{
    Agree();
    // Eight notifications make five lines: an exact repeat is dropped, while 0x31 after 0x30
    // differs by one bit and is told.
    EXPECT_TRUE(
        FromPeer(Join({Sub({107, 0x30}), Sub({107, 0x30}), Sub({107, 0x31}), Sub({106, 0x10}),
                       Sub({106, 0x10}), Sub({108}), Sub({108}), Sub({109})}))
            .empty());
    const std::vector<std::string> expected{
        "modem state: DSR, CTS",        "modem state: DSR, CTS, delta CTS", "line state: break",
        "peer asks to suspend sending", "peer asks to resume sending",
    };
    EXPECT_EQ(m_info, expected);
    EXPECT_TRUE(Take(m_wire).empty());
}

TEST_F(ComPortTest, ASignatureRequestIsAnsweredOncePerConnection)
{
    Agree();
    EXPECT_TRUE(FromPeer(Join({Sub({100}), Sub({100}), Sub({100})})).empty());
    const Bytes answer = Take(m_wire);
    ASSERT_GE(answer.size(), 6u);
    EXPECT_EQ(Bytes(answer.begin(), answer.begin() + 4), (Bytes{IAC, SB, COM_PORT, 0}));
    EXPECT_EQ(std::string(answer.begin() + 4, answer.end() - 2).rfind("PELRIN com2tcp ", 0), 0u);
    // With text after the code it is the server's own signature, not a request; the control byte
    // 0x01 is logged as a question mark.
    EXPECT_TRUE(FromPeer(Join({Sub({100, 'd', 'e', 'v', 0x01})})).empty());
    EXPECT_EQ(m_info.back(), "peer signature: dev?");
}

struct BadInput
{
    // Becomes part of the test's name, so letters, digits and underscores only.
    const char* name;
    Bytes in;
};

class ComPortBadInput : public ComPortTest, public testing::WithParamInterface<BadInput>
{
};

// Whatever the server sends: no data is made of it, no answer is sent, nothing is logged
// as a problem, and the stream after it is read as before.
TEST_P(ComPortBadInput, IsIgnoredAndTheStreamGoesOn)
{
    Agree();
    // With settings asked for, a malformed answer taken at face value would differ from them and
    // land in m_problems.
    m_client.Want(Settings(9600, 1, LineSettings::Flow::None));
    ASSERT_TRUE(m_client.Send(m_wire));
    (void)Take(m_wire);
    // The added IAC SE closes a subnegotiation that the input left open; after a complete one it
    // is a stray command and must yield no data.
    EXPECT_EQ(FromPeer(Join({{'<'}, GetParam().in, {IAC, SE, '>'}})), (Bytes{'<', '>'}));
    EXPECT_TRUE(Take(m_wire).empty());
    EXPECT_TRUE(m_problems.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Server, ComPortBadInput,
    testing::Values(BadInput{"empty", Sub({})}, BadInput{"client_code", Sub({1, 0, 0, 0x25, 0x80})},
                    BadInput{"short_baud", Sub({101, 0, 0x25})},
                    BadInput{"long_baud", Sub({101, 0, 0, 0x25, 0x80, 7})},
                    BadInput{"long_notification", Sub({107, 1, 2})},
                    BadInput{"unknown_code", Sub({199, 1, 2, 3})},
                    BadInput{"control_out_of_range", Sub({105, 200})},
                    BadInput{"value_zero", Sub({103, 0})},
                    BadInput{"other_option", Bytes{IAC, SB, 24, 1, IAC, SE}},
                    BadInput{"endless",
                             [] {
                                 Bytes in{IAC, SB, COM_PORT, 101};
                                 // Far more than the 4096 bytes of m_data, with no IAC SE to end
                                 // it: the excess has to be dropped, not stored as data.
                                 in.insert(in.end(), 100000, 0x42);
                                 return in;
                             }()},
                    BadInput{"truncated_by_a_command", Bytes{IAC, SB, COM_PORT, 101, 0, IAC, NOP}}),
    [](const testing::TestParamInfo<BadInput>& info) { return info.param.name; });

} // namespace
