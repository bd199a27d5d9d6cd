/*
 * Holds the text of the control exchange to exact lines. Replies are parsed both from literals and
 * from ErrorReply's own output, while requests go from FormatRequest through SplitWords to
 * IsRequest, so that writer and reader must agree.
 */
#include "protocols/pair/ControlProtocol.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(ControlProtocolTest, ParsesRepliesAndRejectsGarbage)
{
    vspd::ControlReply reply;
    ASSERT_TRUE(vspd::ParseReply("ok COM5 CON5\n", reply));
    EXPECT_EQ(reply.code, 0u);
    EXPECT_EQ(reply.words, (std::vector<std::string>{"COM5", "CON5"}));
    // The newline inside the message comes back as a space; left in, it would end the reply's line
    // early.
    ASSERT_TRUE(vspd::ParseReply(vspd::ErrorReply(170, "busy\nnow"), reply));
    EXPECT_EQ(reply.code, 170u);
    EXPECT_EQ(reply.message, "busy now");
    // A reply needs its final newline, and an error needs a whole decimal code other than 0, which
    // stands for success in reply.code.
    for (const char* bad :
         {"", "ok", "okay\n", "err\n", "err x y\n", "err 0 none\n", "err 12x nope\n", "hello\n"}) {
        EXPECT_FALSE(vspd::ParseReply(bad, reply)) << bad;
    }
}

TEST(ControlProtocolTest, RequestsAreFormattedAndRecognisedByTheirForm)
{
    EXPECT_EQ(vspd::FormatRequest(vspd::PingRequest), "ping\n");
    EXPECT_EQ(vspd::FormatRequest(vspd::CreateRequest, {"COM5", "CON5"}), "create COM5 CON5\n");
    EXPECT_EQ(vspd::FormatRequest(vspd::DeleteRequest, {"COM5", "extra"}), "delete COM5\n");
    const vspd::RequestForm forms[] = {vspd::PingRequest,   vspd::ListRequest,
                                       vspd::ExistsRequest, vspd::CreateRequest,
                                       vspd::DeleteRequest, vspd::QuitRequest};
    // Each request is its own form's and no other's.
    for (const auto& form : forms) {
        // Both names go to each form, relying on FormatRequest to drop the surplus: ping stays
        // "ping\n".
        const std::string line = vspd::FormatRequest(form, {"COM5", "CON5"});
        for (const auto& other : forms) {
            EXPECT_EQ(vspd::IsRequest(other, vspd::SplitWords(line)), &other == &form) << line;
        }
    }
    for (const char* bad : {"", "\n", "ping COM5\n", "exists\n", "create COM5\n", "Ping\n"}) {
        for (const auto& form : forms) {
            EXPECT_FALSE(vspd::IsRequest(form, vspd::SplitWords(bad))) << bad;
        }
    }
}

} // namespace
