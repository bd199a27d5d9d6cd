/*
 * Checks the take request, the answer to it and the back message by building each and parsing it
 * again, then by feeding the parsers malformed variants. Take requests are split by the control
 * protocol's SplitWords, and refusals are its error replies.
 */
#include "protocols/pair/HoldProtocol.h"
#include "protocols/pair/ControlProtocol.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace {

using namespace std::string_view_literals;

TEST(HoldProtocolTest, TakeNamesThePeerEnd)
{
    const std::string request = vspd::TakeRequest("CON5");
    EXPECT_EQ(request, "take CON5\n");
    std::string_view peer;
    ASSERT_TRUE(vspd::ParseTake(vspd::SplitWords(request), peer));
    EXPECT_EQ(peer, "CON5");
    for (const char* bad : {"", "take\n", "take CON5 COM5\n", "takes CON5\n", "ping\n"}) {
        EXPECT_FALSE(vspd::ParseTake(vspd::SplitWords(bad), peer)) << bad;
    }
}

TEST(HoldProtocolTest, AnswersAreAHandOverOrARefusal)
{
    EXPECT_EQ(vspd::HandOverLine(3, 0), "ok 3 0\n");
    vspd::HandOverAnswer answer;
    ASSERT_TRUE(vspd::ParseHandOver(vspd::HandOverLine(65536, 12), answer));
    EXPECT_EQ(answer.code, 0u);
    EXPECT_EQ(answer.towardBridge, 65536u);
    EXPECT_EQ(answer.towardApplication, 12u);

    ASSERT_TRUE(vspd::ParseHandOver(vspd::ErrorReply(16, "another bridge holds CON5"), answer));
    EXPECT_EQ(answer.code, 16u);
    EXPECT_EQ(answer.message, "another bridge holds CON5");
    // answer still held 65536 and 12 from the parse above, so a refusal must clear both counts.
    EXPECT_EQ(answer.towardBridge + answer.towardApplication, 0u);

    // Just two unsigned decimal counts and a newline pass: signs, hex and a number too large to
    // hold are refused.
    for (const char* bad : {"", "ok 3 4", "ok\n", "ok 3\n", "ok 3 4 5\n", "ok -1 4\n", "ok +1 4\n",
                            "ok 3 x\n", "ok 0x3 4\n", "ok 99999999999999999999 0\n", "err 0 none\n",
                            "okay 3 4\n", "back 3 4\n"}) {
        EXPECT_FALSE(vspd::ParseHandOver(bad, answer)) << bad;
    }
}

TEST(HoldProtocolTest, BackCarriesExactlyItsBytes)
{
    // Bytes toward the application come first here, whereas HandOverLine puts the bridge's count
    // first. Nothing separates the payloads: 6 ends the first after "to app".
    const std::string message = vspd::BackMessage("to app", "to bridge\n");
    EXPECT_EQ(message, "back 6 10\nto appto bridge\n");
    vspd::GivenBack given;
    ASSERT_TRUE(vspd::ParseBack(message, given));
    EXPECT_EQ(given.towardApplication, "to app");
    EXPECT_EQ(given.towardBridge, "to bridge\n");

    ASSERT_TRUE(vspd::ParseBack(vspd::BackMessage("", ""), given));
    EXPECT_TRUE(given.towardApplication.empty() && given.towardBridge.empty());
    // Bytes of any value travel: the counts, not a terminator, end them.
    ASSERT_TRUE(vspd::ParseBack("back 2 1\n\n\0\n"sv, given));
    // Without the sv suffix the literal would end at its NUL and lose a byte.
    EXPECT_EQ(given.towardApplication, "\n\0"sv);
    EXPECT_EQ(given.towardBridge, "\n");

    // The limit holds for each direction by itself: two full payloads pass together, yet one byte
    // over in either fails.
    const std::string most(vspd::MaxGivenBack, 'x');
    EXPECT_TRUE(vspd::ParseBack(vspd::BackMessage(most, most), given));
    EXPECT_FALSE(vspd::ParseBack(vspd::BackMessage(most + "x", ""), given));
    EXPECT_FALSE(vspd::ParseBack(vspd::BackMessage("", most + "x"), given));
    // The payload must match the counts' sum: for 1 and 1, one byte is too short and three too
    // long. Extra spaces in the header fail too.
    for (const char* bad :
         {"", "back 1 1\na", "back 1 1\nabc", "back 1 1", "back 1\na\n", "back  1 1\nab",
          "back 1 1 \nab", "back x 1\nab", "back -1 1\nab", "give 1 1\nab", "back 1 1 1\nabc"}) {
        EXPECT_FALSE(vspd::ParseBack(bad, given)) << bad;
    }
}

} // namespace
