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
    ASSERT_TRUE(vspd::ParseReply(vspd::ErrorReply(170, "busy\nnow"), reply));
    EXPECT_EQ(reply.code, 170u);
    EXPECT_EQ(reply.message, "busy now");
    for (const char* bad :
         {"", "ok", "okay\n", "err\n", "err x y\n", "err 0 none\n", "err 12x nope\n", "hello\n"}) {
        EXPECT_FALSE(vspd::ParseReply(bad, reply)) << bad;
    }
}

} // namespace
