// The bridges' figures for a monitoring system: totals that survive a bridge's restart,
// the address rule, the service's settings file, and the HTTP endpoint against clients
// that misbehave.
#include "cli/BridgeMetrics.h"
#include "cli/BridgeServiceConfig.h"
#include "cli/MetricsEndpoint.h"
#include "protocols/bridge/ReportLine.h"
#include "tests/cli/LoopbackHttp.h"
#include "tests/support/TempDir.h"
#include "vports/BridgeFigures.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fstream>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Feeds report lines, settings text and raw HTTP requests to the metrics code and compares the
// states, totals and answers that come back. The figures tests parse text into a ReportLine here
// and apply it with hand-picked times, so the order of the Started, Apply and Ended calls is the
// history under test. The address and settings tests go through accepted and refused input. The
// Endpoint tests serve from a PollLoop on a second thread while the test's own thread is the
// client, so the fixture finishes its setup before that thread starts and takes things down only
// after joining it.
ReportLine Line(std::string_view text)
{
    ReportLine line;
    EXPECT_TRUE(ParseReportLine(text, line)) << text;
    return line;
}

TEST(BridgeFigures, TotalsAndCountsGoOnAcrossRestarts)
{
    BridgeFigures figures;
    figures.Started(100, 1000);
    EXPECT_EQ(figures.Figures().state, "connecting");
    figures.Apply(Line("connecting peer=127.0.0.1:4001"), 1001, 0);
    figures.Apply(Line("connected peer=127.0.0.1:4001 retries=0"), 1002, 0);
    figures.Apply(Line("rfc2217 state=agreed"), 1002, 0);
    figures.Apply(Line("counters from-device=120 to-device=80 reconnects=0"), 1003, 0);
    LinkFigures now = figures.Figures();
    EXPECT_TRUE(now.Up());
    EXPECT_EQ(now.peer, "127.0.0.1:4001");
    // The counters line came at 1003, yet the time stays at 1002: new byte counts are not a change
    // of state.
    EXPECT_EQ(now.lastChange, 1002);
    EXPECT_TRUE(now.rfc2217Agreed);
    EXPECT_EQ(now.bridgePid, 100);

    // The link drops and comes back within the run: one reconnect, no agreement meanwhile.
    figures.Apply(Line("lost peer=127.0.0.1:4001 reason=closed%20by%20peer"), 1004, 0);
    EXPECT_FALSE(figures.Figures().rfc2217Agreed);
    EXPECT_EQ(figures.Figures().state, "connecting");
    figures.Apply(Line("failed peer=127.0.0.1:4001 retries=1 reason=refused"), 1005, 0);
    EXPECT_EQ(figures.Figures().state, "failed");
    figures.Apply(Line("connected peer=127.0.0.1:4001 retries=1"), 1006, 0);
    figures.Apply(Line("counters from-device=150 to-device=90 reconnects=1"), 1007, 0);
    figures.Ended(1008);
    now = figures.Figures();
    EXPECT_EQ(now.state, "stopped");
    EXPECT_EQ(now.bridgePid, 0);
    EXPECT_EQ(now.lastChange, 1008);

    // The next run counts from 0 again; the totals do not drop.
    figures.Started(200, 1010);
    figures.Apply(Line("connected peer=127.0.0.1:4001 retries=0"), 1011, 0);
    figures.Apply(Line("counters from-device=5 to-device=7 reconnects=0"), 1012, 0);
    now = figures.Figures();
    // Each counters line holds the run's count so far, so only the last one of a run goes into the
    // total: 150 + 5 = 155 sent and 90 + 7 = 97 received. Adding the earlier 120 and 80 as well
    // would count those bytes twice.
    EXPECT_EQ(now.sentBytes, 155u);
    EXPECT_EQ(now.receivedBytes, 97u);
    // One reconnect within the first run, and one for the link coming back after the restart,
    // although the second run itself reports reconnects=0.
    EXPECT_EQ(now.reconnects, 2u);
    EXPECT_EQ(now.restarts, 1u);
    EXPECT_EQ(now.bridgePid, 200);
}

TEST(BridgeFigures, ServerStatesAndTheFileLineRoundTrip)
{
    BridgeFigures figures;
    figures.Started(7, 50);
    figures.Apply(Line("listening port=4001"), 51, 0);
    EXPECT_EQ(figures.Figures().state, "listening");
    figures.Apply(Line("accepted peer=127.0.0.9:5000"), 52, 0);
    figures.Apply(Line("lost peer=127.0.0.9:5000 reason=closed%20by%20peer"), 53, 0);
    // A server port that loses its peer goes back to listening, where the client port in the test
    // above goes back to connecting.
    EXPECT_EQ(figures.Figures().state, "listening");
    figures.Apply(Line("accepted peer=127.0.0.9:5001"), 54, 0);
    LinkFigures sent = figures.Figures();
    // The first accepted peer is no reconnect; the second one is, even though it comes from
    // another port.
    EXPECT_EQ(sent.reconnects, 1u);

    LinkFigures read;
    ASSERT_TRUE(ParseLinkFigures(FormatLinkFigures(sent), read));
    EXPECT_EQ(read.state, sent.state);
    EXPECT_EQ(read.peer, "127.0.0.9:5001");
    EXPECT_EQ(read.reconnects, 1u);
    EXPECT_EQ(read.lastChange, 54);
    EXPECT_EQ(read.bridgePid, 7);
    // In turn: an empty line, a link line without fields, an unknown state, a count that is not a
    // number, and a line of another kind.
    for (const char* damaged : {"", "link",
                                "link state=sideways sent=1 received=1 reconnects=0 "
                                "restarts=0 since=0 bridge-pid=1",
                                "link state=connected sent=x received=1 reconnects=0 restarts=0 "
                                "since=0 bridge-pid=1",
                                "counters from-device=1"}) {
        EXPECT_FALSE(ParseLinkFigures(damaged, read)) << damaged;
    }
}

TEST(MetricsAddress, OneAddressOfThisHostOnly)
{
    struct Case
    {
        const char* text;
        bool accepted;
    };
    // The host must be a numeric address, so localhost is refused, and so are the two wildcard
    // addresses. Brackets are required around IPv6 and refused around IPv4. Port 0 is accepted,
    // which the Endpoint fixture relies on; 65536 is one past the largest port.
    const Case cases[] = {
        {"127.0.0.1:9750", true},   {"[::1]:9750", true},     {"127.0.0.1:0", true},
        {"192.0.2.10:9750", true},  {"0.0.0.0:9750", false},  {"[::]:9750", false},
        {":9750", false},           {"9750", false},          {"localhost:9750", false},
        {"127.0.0.1:65536", false}, {"127.0.0.1:-1", false},  {"127.0.0.1:", false},
        {"::1:9750", false},        {"127.0.0.1:97x", false}, {"[127.0.0.1]:9750", false},
    };
    for (const Case& c : cases) {
        MetricsAddress address;
        std::string error;
        EXPECT_EQ(ParseMetricsAddress(c.text, address, &error), c.accepted) << c.text;
        // The error must stay empty on success and be filled on refusal, so it is a fresh string
        // for each case.
        EXPECT_EQ(error.empty(), c.accepted) << c.text << ": " << error;
    }
}

TEST(BridgeServiceConfig, SettingsLinesAndTheirFaults)
{
    TempDir dir;
    const std::string path = dir.Path() + "/bridge-service.conf";
    BridgeServiceConfig config;
    bool unreadable = true;
    std::string error;
    // The file has not been written yet: a missing file loads as an empty configuration, not as an
    // error.
    ASSERT_TRUE(LoadBridgeServiceConfig(path, config, &unreadable, &error)) << error;
    EXPECT_TRUE(config.metricsListen.empty());

    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file before it is loaded.
    std::ofstream(path) << "# metrics per port\n\n  metrics-listen COM5 127.0.0.1:9751\n"
                           "metrics-listen COM6 [::1]:9752\n";
    ASSERT_TRUE(LoadBridgeServiceConfig(path, config, &unreadable, &error)) << error;
    EXPECT_EQ(config.metricsListen.at("COM5"), "127.0.0.1:9751");
    EXPECT_EQ(config.metricsListen.at("COM6"), "[::1]:9752");

    // A missing address, an unknown keyword, a port name that is a path, and the same port given
    // twice.
    for (const char* bad :
         {"metrics-listen COM5\n", "listen COM5 127.0.0.1:1\n", "metrics-listen ../x 127.0.0.1:1\n",
          "metrics-listen COM5 127.0.0.1:1\nmetrics-listen COM5 127.0.0.1:2\n"}) {
        std::ofstream(path) << bad;
        BridgeServiceConfig other;
        EXPECT_FALSE(LoadBridgeServiceConfig(path, other, &unreadable, &error)) << bad;
        // A file that can be read but holds a bad line is not reported as unreadable; the error
        // names the file instead.
        EXPECT_FALSE(unreadable);
        EXPECT_NE(error.find(path + ":"), std::string::npos) << error;
    }
    ASSERT_EQ(unlink(path.c_str()), 0);
    // Opening a FIFO for reading normally blocks until a writer comes, and none does here, so the
    // load has to fail rather than hang.
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    EXPECT_FALSE(LoadBridgeServiceConfig(path, config, &unreadable, &error));
    EXPECT_TRUE(unreadable);
}

// The endpoint on a loop of its own thread, as the supervisor runs it.
class Endpoint : public testing::Test
{
protected:
    void SetUp() override
    {
        // The callback runs on the loop's thread; m_figures keeps its initial values, so each
        // scrape shows the same figures.
        m_endpoint = std::make_unique<MetricsEndpoint>(m_loop, [this] {
            ++m_renders;
            return BridgeMetricsText({{"COM5", m_figures}});
        });
        MetricsAddress address;
        std::string error;
        ASSERT_TRUE(ParseMetricsAddress("127.0.0.1:0", address, &error));
        ASSERT_TRUE(m_endpoint->Listen(address, &error)) << error;
        const std::string bound = m_endpoint->Bound();
        m_port = std::stoi(bound.substr(bound.rfind(':') + 1));
        m_stop = eventfd(0, EFD_CLOEXEC);
        // Writing to the eventfd wakes the poll, so Stop is called on the loop's own thread.
        m_loop.Watch(m_stop, POLLIN, [this](short) { m_loop.Stop(); });
        m_thread = std::thread([this] {
            std::string error;
            EXPECT_TRUE(m_loop.Run(&error)) << error;
        });
    }

    void TearDown() override
    {
        const std::uint64_t one = 1;
        // An eventfd takes its value as exactly 8 bytes, and a value above 0 makes it readable.
        EXPECT_EQ(write(m_stop, &one, sizeof one), 8);
        m_thread.join();
        m_loop.Unwatch(m_stop);
        close(m_stop);
        m_endpoint.reset();
    }

    // The caller owns the returned socket and must close it.
    int Connect() const
    {
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(static_cast<std::uint16_t>(m_port));
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
        return fd;
    }

    // Sends request and reads the answer to its end (the endpoint closes after it).
    std::string Ask(const std::string& request) const { return LoopbackHttp(m_port, request); }

    // Declared before the endpoint that refers to it, so it is destroyed after it.
    PollLoop m_loop;
    std::unique_ptr<MetricsEndpoint> m_endpoint;
    LinkFigures m_figures{.state = "connected", .peer = "127.0.0.1:4001", .sentBytes = 42};
    int m_renders = 0;
    int m_port = 0;
    int m_stop = -1;
    std::thread m_thread;
};

TEST_F(Endpoint, ServesTheMetricsAndNothingElse)
{
    const std::string answer = Ask("GET /metrics HTTP/1.1\r\nHost: x\r\n\r\n");
    EXPECT_EQ(answer.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << answer;
    EXPECT_NE(answer.find("Content-Type: text/plain; version=0.0.4"), std::string::npos);
    // The line breaks at both ends pin the whole line; 42 is the fixture's sentBytes.
    EXPECT_NE(answer.find("\npelrin_bridge_sent_bytes_total{port=\"COM5\"} 42\n"),
              std::string::npos)
        << answer;
    EXPECT_NE(answer.find("pelrin_bridge_up{port=\"COM5\",peer=\"127.0.0.1:4001\"} 1\n"),
              std::string::npos);
    EXPECT_NE(answer.find("pelrin_bridge_state{port=\"COM5\",peer=\"127.0.0.1:4001\","
                          "state=\"connected\"} 1\n"),
              std::string::npos);
    EXPECT_NE(answer.find("pelrin_build_info{version=\""), std::string::npos);

    const std::string head = Ask("HEAD /metrics HTTP/1.0\r\n\r\n");
    EXPECT_EQ(head.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << head;
    // HEAD gets the same status line but none of the metrics.
    EXPECT_EQ(head.find("pelrin_bridge"), std::string::npos);
    EXPECT_EQ(Ask("GET / HTTP/1.1\r\n\r\n").rfind("HTTP/1.1 404", 0), 0u);
    // The path must match as a whole; a check of the beginning alone would let this one through.
    EXPECT_EQ(Ask("GET /metrics/../etc HTTP/1.1\r\n\r\n").rfind("HTTP/1.1 404", 0), 0u);
    EXPECT_EQ(Ask("POST /metrics HTTP/1.1\r\n\r\n").rfind("HTTP/1.1 405", 0), 0u);
    EXPECT_EQ(Ask("nonsense\r\n\r\n").rfind("HTTP/1.1 400", 0), 0u);
}

TEST_F(Endpoint, HostileClientsLeaveItAnswering)
{
    // Clients that connect and say nothing, more of them than it serves at once: the
    // oldest make way, so a scrape is still answered while they hang on.
    std::vector<int> silent;
    for (int i = 0; i < 50; ++i) {
        silent.push_back(Connect());
    }
    EXPECT_EQ(Ask("GET /metrics HTTP/1.1\r\n\r\n").rfind("HTTP/1.1 200", 0), 0u);

    // A request line of a megabyte is refused without being read whole.
    const std::string huge = "GET /" + std::string(1 << 20, 'a') + " HTTP/1.1\r\n\r\n";
    // The send below does not wait, because it could block on a full buffer if the endpoint stops
    // reading, and MSG_NOSIGNAL turns a closed peer into an error instead of SIGPIPE.
    const int fd = Connect();
    (void)send(fd, huge.data(), huge.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    char buffer[256];
    pollfd wait{fd, POLLIN, 0};
    ASSERT_EQ(poll(&wait, 1, 30000), 1);
    const ssize_t got = read(fd, buffer, sizeof buffer);
    // The answer, or the reset of a socket closed with the rest unread.
    EXPECT_TRUE(
        got <= 0 ||
        std::string_view(buffer, static_cast<std::size_t>(got)).starts_with("HTTP/1.1 431"));
    close(fd);

    // Ten thousand connections, opened and dropped.
    for (int i = 0; i < 10000; ++i) {
        close(Connect());
    }
    // The silent sockets stay open on this side until here, so the ten thousand connections came
    // on top of them.
    for (const int each : silent) {
        close(each);
    }
    EXPECT_EQ(Ask("GET /metrics HTTP/1.1\r\n\r\n").rfind("HTTP/1.1 200", 0), 0u);
}

} // namespace
