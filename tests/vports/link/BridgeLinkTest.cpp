/*
 * Feeds report lines as text to a BridgeLink and checks both what it answers and what it
 * remembers. A line goes through ParseReportLine and then to Apply, which returns a notice when
 * there is something to tell, while the state, counters and last error are read from the link
 * afterwards. The tests supply both clocks themselves, wall seconds and milliseconds, so nothing
 * sleeps. One link lives through a whole test, so the order of the lines matters.
 */
#include "vports/BridgeLink.h"

#include "protocols/bridge/ReportLine.h"

#include <gtest/gtest.h>

namespace {

using Kind = LinkNotice::Kind;

// A text that does not parse is recorded as a failure, but the test goes on, because an ASSERT
// cannot be used in a function that returns a value.
ReportLine Line(const std::string& text)
{
    ReportLine line;
    EXPECT_TRUE(ParseReportLine(text, line)) << text;
    return line;
}

// Feeds the lines a second apart; the notices they gave.
std::vector<LinkNotice> Feed(BridgeLink& link, const std::vector<std::string>& lines,
                             std::int64_t& clockMs)
{
    std::vector<LinkNotice> notices;
    for (const std::string& text : lines) {
        // The clock moves before the line is applied and belongs to the caller, so a second call
        // carries on where the first stopped. From 0, the first line is applied at 1000 ms and
        // wall second 1001.
        clockMs += 1000;
        if (auto notice = link.Apply(Line(text), 1000 + clockMs / 1000, clockMs)) {
            notices.push_back(*notice);
        }
    }
    return notices;
}

TEST(BridgeLink, AFailingSeriesIsToldOnceThenTheConnectionWithItsRetries)
{
    BridgeLink link;
    std::int64_t clock = 0;
    auto notices = Feed(link,
                        {"open device=/x/CON5", "connecting peer=127.0.0.1:4001",
                         "failed peer=127.0.0.1:4001 retries=1 reason=Connection%20refused",
                         "failed peer=127.0.0.1:4001 retries=2 reason=Connection%20refused",
                         "failed peer=127.0.0.1:4001 retries=3 reason=Connection%20refused"},
                        clock);
    // Five lines give one notice: opening and connecting are silent, and retries 2 and 3 repeat a
    // reason already told. The silent lines still count, as Retries() below shows.
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].kind, Kind::Failed);
    EXPECT_EQ(notices[0].peer, "127.0.0.1:4001");
    EXPECT_EQ(notices[0].reason, "Connection refused");
    EXPECT_EQ(link.State(), LinkState::Retrying);
    EXPECT_EQ(link.Retries(), 3u);

    // A new reason in the same series is told; then the link comes up.
    notices = Feed(link,
                   {"failed peer=127.0.0.1:4001 retries=4 reason=timed%20out",
                    "connected peer=127.0.0.1:4001 retries=4",
                    "counters from-device=10 to-device=12 reconnects=0"},
                   clock);
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_EQ(notices[0].reason, "timed out");
    EXPECT_EQ(notices[1].kind, Kind::Connected);
    // For a connection, number carries the retries it took; the listening notice in the server
    // test uses the same field for the port.
    EXPECT_EQ(notices[1].number, 4u);
    EXPECT_FALSE(notices[1].again);
    EXPECT_EQ(link.State(), LinkState::Connected);
    // Eight lines have run, so clock is 8000 and the sum is 1007, the second of the "connected"
    // line. The counters line at 1008 must not move it.
    EXPECT_EQ(link.Since(), 1000 + clock / 1000 - 1);
    EXPECT_EQ(link.FromDevice(), 10u);
    EXPECT_EQ(link.ToDevice(), 12u);
    EXPECT_EQ(link.LastError(), "timed out");
    // The error stays after the link is back, stamped with when it came.
    EXPECT_EQ(link.LastErrorAt(), link.Since() - 1);

    // Lost, then the next series' first failure is told again.
    notices = Feed(link,
                   {"lost peer=127.0.0.1:4001 reason=closed%20by%20peer",
                    "connecting peer=127.0.0.1:4001",
                    "failed peer=127.0.0.1:4001 retries=1 reason=Connection%20refused",
                    "failed peer=127.0.0.1:4001 retries=2 reason=Connection%20refused"},
                   clock);
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_EQ(notices[0].kind, Kind::Lost);
    EXPECT_EQ(notices[0].reason, "closed by peer");
    EXPECT_EQ(notices[1].kind, Kind::Failed);

    // Back at once: still told as a link that came back.
    notices = Feed(link, {"connected peer=127.0.0.1:4001 retries=0"}, clock);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].number, 0u);
    // The link was connected once before, which is what sets this apart from the first connection,
    // where again is false.
    EXPECT_TRUE(notices[0].again);
}

TEST(BridgeLink, ServerTellsItsPortItsClientsAndWaitsAgainAfterALoss)
{
    BridgeLink link;
    std::int64_t clock = 0;
    const auto notices = Feed(
        link,
        {"listening port=5000", "accepted peer=127.0.0.1:50312", "waiting peer=127.0.0.1:50313",
         "lost peer=127.0.0.1:50312 reason=closed%20by%20peer", "accepted peer=127.0.0.1:50313",
         "lost peer=127.0.0.1:50313 reason=closed%20by%20peer"},
        clock);
    // Six lines give six notices, so this pace of one line a second stays below the limit that the
    // flapping test runs into.
    ASSERT_EQ(notices.size(), 6u);
    EXPECT_EQ(notices[0].kind, Kind::Listening);
    EXPECT_EQ(notices[0].number, 5000u);
    EXPECT_EQ(notices[1].kind, Kind::Accepted);
    EXPECT_EQ(notices[1].peer, "127.0.0.1:50312");
    // A client that waits is told of, and changes nothing of the one served.
    EXPECT_EQ(notices[2].kind, Kind::Waiting);
    EXPECT_EQ(notices[2].peer, "127.0.0.1:50313");
    EXPECT_EQ(notices[3].kind, Kind::Lost);
    EXPECT_EQ(notices[3].peer, "127.0.0.1:50312");
    EXPECT_EQ(notices[4].kind, Kind::Accepted);
    EXPECT_EQ(notices[4].peer, "127.0.0.1:50313");
    EXPECT_EQ(notices[5].kind, Kind::Lost);
    // The last loss alone brings the state back to Listening; no second "listening" line is fed.
    EXPECT_EQ(link.State(), LinkState::Listening);
}

TEST(BridgeLink, ALinkThatFlapsIsHeldToAFewNoticesAndTheRestAreCounted)
{
    BridgeLink link;
    std::vector<std::string> flapping;
    for (int i = 0; i < 500; ++i) {
        flapping.push_back("accepted peer=127.0.0.1:" + std::to_string(1000 + i));
        flapping.push_back("lost peer=127.0.0.1:1 reason=closed%20by%20peer");
    }
    int told = 0;
    unsigned skipped = 0;
    // The 1000 lines are 10 ms apart, so the last one comes at 9990 ms.
    for (std::size_t i = 0; i < flapping.size(); ++i) {
        // All within ten seconds.
        if (auto notice = link.Apply(Line(flapping[i]), 0, static_cast<std::int64_t>(i) * 10)) {
            ++told;
            // A notice told during the burst may already carry a count of those left out before
            // it, so these have to be added up too.
            skipped += notice->skipped;
        }
    }
    EXPECT_LE(told, 12);
    // A minute later the next notice says how many were left out.
    const auto later = link.Apply(Line("accepted peer=127.0.0.1:9"), 0, 70000);
    ASSERT_TRUE(later);
    // Each of the 1000 lines was either told or counted as skipped. The later notice itself is on
    // neither side of the sum.
    EXPECT_EQ(told + skipped + later->skipped, flapping.size());
}

TEST(BridgeLink, TheBridgesLastWordIsAlwaysToldAndNothingAfterItsEnd)
{
    BridgeLink link;
    const auto error =
        link.Apply(Line("error reason=cannot%20open%20/x:%20No%20such%20file"), 0, 0);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind, Kind::Exited);
    EXPECT_EQ(error->reason, "cannot open /x: No such file");
    EXPECT_TRUE(link.ExitExplained());
    link.MarkEnded(5);
    EXPECT_EQ(link.State(), LinkState::Ended);
    EXPECT_EQ(link.Since(), 5);
    // After MarkEnded even a line that would otherwise give a notice is dropped.
    EXPECT_FALSE(link.Apply(Line("listening port=1"), 6, 1));
    // Unknown events and figures that are no numbers change nothing.
    BridgeLink other;
    // A fresh link is needed here, since the ended one would refuse these lines whatever they
    // said. Line() still expects them to parse, so it is the link that ignores them.
    EXPECT_FALSE(other.Apply(Line("line baud=9600"), 0, 0));
    EXPECT_FALSE(other.Apply(Line("counters from-device=x to-device=-1"), 0, 0));
    EXPECT_EQ(other.FromDevice(), 0u);
    EXPECT_EQ(other.State(), LinkState::Starting);
}

} // namespace
