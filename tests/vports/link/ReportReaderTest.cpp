/*
 * Feeds the report reader through a pipe and looks at which events come out. A test writes raw
 * bytes into one end, then lets the reader take what is there and collects the event word of each
 * line it accepts. The reader keeps an unfinished line between calls, so the order of writes and
 * reads is what is being tested.
 */
#include "vports/ReportReader.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

namespace {

class ReportReaderTest : public testing::Test
{
protected:
    void SetUp() override { ASSERT_EQ(pipe2(m_pipe, O_CLOEXEC), 0); }
    void TearDown() override
    {
        if (m_pipe[1] >= 0) {
            close(m_pipe[1]);
        }
    }

    void Write(const std::string& bytes)
    {
        // Writing and reading share one thread, so the bytes must fit the pipe's buffer or the
        // write would block.
        ASSERT_EQ(write(m_pipe[1], bytes.data(), bytes.size()), ssize_t(bytes.size()));
    }

    std::vector<std::string> Events(ReportReader& reader, bool* open = nullptr)
    {
        std::vector<std::string> events;
        const bool stillOpen =
            reader.ReadAvailable([&](const ReportLine& line) { events.push_back(line.event); });
        if (open) {
            *open = stillOpen;
        }
        return events;
    }

    int m_pipe[2] = {-1, -1};
};

TEST_F(ReportReaderTest, LinesSplitAcrossReadsAreJoinedAndNothingBlocks)
{
    ReportReader reader(m_pipe[0]);
    EXPECT_TRUE(Events(reader).empty()); // nothing there: returns at once
    Write("listening po");
    EXPECT_TRUE(Events(reader).empty());
    Write("rt=5000\naccepted peer=1.2.3.4:5\nlost");
    EXPECT_EQ(Events(reader), (std::vector<std::string>{"listening", "accepted"}));
    Write(" reason=x\n");
    EXPECT_EQ(Events(reader), std::vector<std::string>{"lost"});
}

TEST_F(ReportReaderTest, GarbageAndOverlongLinesAreSkippedTheNextLineCounts)
{
    ReportReader reader(m_pipe[0]);
    Write("NOT A REPORT\n\x01\x02\n" + std::string(5000, 'a'));
    EXPECT_TRUE(Events(reader).empty());
    // These bytes still belong to the line of 5000 'a', which had no newline yet; reading resumes
    // only after it.
    Write(std::string(3000, 'b') + " still=the-long-line\nconnected peer=h:1 retries=0\n");
    EXPECT_EQ(Events(reader), std::vector<std::string>{"connected"});
}

TEST_F(ReportReaderTest, EndOfStreamClosesTheReaderAndDropsACutLine)
{
    ReportReader reader(m_pipe[0]);
    Write("open device=/x\nconnecting peer=h:");
    close(m_pipe[1]);
    // Marks the end as closed, so TearDown doesn't close it a second time.
    m_pipe[1] = -1;
    bool open = true;
    EXPECT_EQ(Events(reader, &open), std::vector<std::string>{"open"});
    EXPECT_FALSE(open);
    EXPECT_FALSE(reader.Open());
    EXPECT_TRUE(Events(reader, &open).empty());
}

} // namespace
