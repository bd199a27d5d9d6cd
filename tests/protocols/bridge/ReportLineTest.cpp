#include "protocols/bridge/ReportLine.h"

#include <gtest/gtest.h>

namespace {

TEST(ReportLine, ValuesWithSpacesControlsAndPercentRoundTrip)
{
    const std::string reason = "cannot open /dev/x y: 100% \r\n\x7F\xE4\xB8\xAD";
    const std::string text =
        FormatReportLine("failed", {{"peer", "[::1]:4001"}, {"reason", reason}});
    ASSERT_EQ(text.back(), '\n');
    EXPECT_EQ(text.find_first_of(" \r\n", text.find("reason=")), text.size() - 1) << text;
    ReportLine line;
    ASSERT_TRUE(ParseReportLine(std::string_view(text).substr(0, text.size() - 1), line));
    EXPECT_EQ(line.event, "failed");
    EXPECT_EQ(line.Field("peer"), "[::1]:4001");
    EXPECT_EQ(line.Field("reason"), reason);
    EXPECT_EQ(line.Field("missing"), "");
}

TEST(ReportLine, AnOverlongValueIsCutWithinTheLimitNeverInsideAnEscape)
{
    const std::string text =
        FormatReportLine("error", {{"reason", std::string(2000, ' ')}, {"after", "x"}});
    EXPECT_LE(text.size(), MaxReportLine);
    ReportLine line;
    ASSERT_TRUE(ParseReportLine(std::string_view(text).substr(0, text.size() - 1), line)) << text;
    EXPECT_EQ(line.fields.size(), 1u);
    EXPECT_GT(line.Field("reason").size(), 300u);
}

TEST(ReportLine, MalformedLinesAreRefused)
{
    const char* bad[] = {
        "",
        "Connected peer=x",    // event not lowercase
        "connected peer",      // no '='
        "connected =x",        // empty key
        "connected peer=a%2",  // cut escape
        "connected peer=a%zz", // not hex
        "connected  peer=a",   // empty token
        "connected peer=a ",   // trailing space
    };
    for (const char* text : bad) {
        ReportLine line;
        EXPECT_FALSE(ParseReportLine(text, line)) << text;
    }
    ReportLine line;
    EXPECT_FALSE(ParseReportLine(std::string(MaxReportLine, 'a'), line));
    EXPECT_TRUE(ParseReportLine("counters from-device=1 to-device=2", line));
    EXPECT_EQ(line.Field("to-device"), "2");
}

} // namespace
