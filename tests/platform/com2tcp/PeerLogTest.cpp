// What a peer can make the bridge write: each kind on its own budget of lines a second,
// the rest counted and told once.
#include "platform/com2tcp/PeerLog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> g_lines;

void Collect(const std::string& text)
{
    g_lines.push_back(text);
}

class PeerLogTest : public testing::Test
{
protected:
    PeerLogTest() { g_lines.clear(); }
    PeerLog m_log{&Collect};
};

TEST_F(PeerLogTest, AFloodOfOneKindIsCutToItsBudgetAndTheRestCountedOnce)
{
    for (int i = 0; i < 1000; ++i) {
        m_log.Tell(PeerLine::ModemState, "modem state " + std::to_string(i), 5000 + i % 900);
    }
    ASSERT_EQ(g_lines.size(), PeerLog::LinesPerSecond);
    EXPECT_EQ(g_lines.back(), "modem state 9");
    // Other kinds have budgets of their own.
    m_log.Tell(PeerLine::Signature, "peer signature: x", 5900);
    EXPECT_EQ(g_lines.back(), "peer signature: x");
    // The next second's first line comes after the count of what was left out.
    m_log.Tell(PeerLine::ModemState, "modem state: CTS", 6000);
    ASSERT_EQ(g_lines.size(), PeerLog::LinesPerSecond + 3);
    EXPECT_EQ(g_lines[g_lines.size() - 2],
              "990 more modem state lines left out (at most 10 a second)");
    EXPECT_EQ(g_lines.back(), "modem state: CTS");
}

TEST_F(PeerLogTest, FlushesTellWhatWasLeftOut)
{
    for (int i = 0; i < 12; ++i) {
        m_log.Tell(PeerLine::LineState, "line state", 0);
        m_log.Tell(PeerLine::Connection, "connection from 127.0.0.1:1", 0);
    }
    g_lines.clear();
    // The end of a connection tells the commands' counts, not the connections'.
    m_log.FlushCommands();
    EXPECT_EQ(g_lines,
              (std::vector<std::string>{"2 more line state lines left out (at most 10 a second)"}));
    m_log.FlushAll();
    EXPECT_EQ(g_lines.back(), "2 more connection lines left out (at most 10 a second)");
    g_lines.clear();
    m_log.FlushAll();
    EXPECT_TRUE(g_lines.empty()) << "told once";
}

} // namespace
