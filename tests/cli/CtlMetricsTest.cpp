// pelrinctl bridge run --metrics-listen with the real pair daemon, com2tcp and an emulated
// device: the endpoint counts the bytes a serial program sends through the bridge, keeps its
// totals over a restart of the bridge, passes promtool's check, feeds a real Prometheus
// server, and stays up while clients misbehave; pelrinctl ports --json shows the same.
#include "core/MonotonicClock.h"
#include "core/ProgramRun.h"
#include "tests/cli/CtlRun.h"
#include "tests/cli/DeviceClientPort.h"
#include "tests/cli/LoopbackHttp.h"
#include "tests/support/ConvsimProcess.h"
#include "tests/support/HeldPort.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestPairBus.h"
#include "vports/BridgeOwner.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <charconv>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

namespace {

constexpr int WaitMs = 60000;

// One HTTP GET on 127.0.0.1:port; the whole answer, empty when none came.
std::string HttpGet(int port, const std::string& target)
{
    return LoopbackHttp(port, "GET " + target + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n", WaitMs);
}

// The value of the sample whose name and labels are exactly series; -1 when absent.
long long Sample(const std::string& text, const std::string& series)
{
    const std::size_t at = text.find("\n" + series + " ");
    if (at == std::string::npos) {
        return -1;
    }
    long long value = -1;
    const char* begin = text.data() + at + series.size() + 2;
    (void)std::from_chars(begin, text.data() + text.size(), value);
    return value;
}

int PortOf(const std::string& address)
{
    return std::stoi(address.substr(address.rfind(':') + 1));
}

class CtlMetrics : public testing::Test
{
protected:
    void SetUp() override
    {
        std::string error;
        // port add makes COM5 itself; the daemon starts with a pair of its own.
        ASSERT_TRUE(m_bus.StartWithPair("COM9", "CON9", &error)) << error;
        ASSERT_TRUE(m_sim.Start(1));
        ASSERT_TRUE(AddDeviceClientPort("COM5", m_sim, 0, m_data.Path(), &error)) << error;

        ASSERT_TRUE(m_run.Start({BuiltProgram("pelrinctl"), "bridge", "run", "COM5",
                                 "--metrics-listen", "127.0.0.1:0", "--data-dir", m_data.Path()}));
        std::string line;
        ASSERT_TRUE(m_run.WaitForLine("metrics: serving http://", WaitMs, &line));
        const std::size_t from = line.find("http://") + 7;
        m_metricsAddress = line.substr(from, line.find("/metrics") - from);
        ASSERT_TRUE(m_run.WaitForLine("COM5: connected", WaitMs));
        m_serial = open(m_bus.PortPath("COM5").c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        ASSERT_GE(m_serial, 0);
        termios tio{};
        ASSERT_EQ(tcgetattr(m_serial, &tio), 0);
        cfmakeraw(&tio);
        ASSERT_EQ(tcsetattr(m_serial, TCSANOW, &tio), 0);
    }

    void TearDown() override
    {
        if (m_serial >= 0) {
            close(m_serial);
        }
    }

    // Sends bytes through the bridge to the echoing device and reads them all back.
    void Echo(std::size_t bytes)
    {
        std::string sent(bytes, '\0');
        for (std::size_t i = 0; i < bytes; ++i) {
            sent[i] = static_cast<char>('a' + (m_echoed + i) % 26);
        }
        ASSERT_EQ(write(m_serial, sent.data(), sent.size()), static_cast<ssize_t>(bytes));
        std::string back;
        char buffer[4096];
        pollfd wait{m_serial, POLLIN, 0};
        while (back.size() < bytes && poll(&wait, 1, WaitMs) == 1) {
            const ssize_t got = read(m_serial, buffer, sizeof buffer);
            ASSERT_GT(got, 0);
            back.append(buffer, static_cast<std::size_t>(got));
        }
        ASSERT_EQ(back, sent);
        m_echoed += bytes;
    }

    // The metrics once the sample series has reached at least least.
    std::string MetricsWhen(const std::string& series, long long least)
    {
        const Deadline deadline(WaitMs);
        std::string text;
        do {
            text = HttpGet(PortOf(m_metricsAddress), "/metrics");
            if (Sample(text, series) >= least) {
                break;
            }
            usleep(50 * 1000);
        } while (!deadline.Passed());
        return text;
    }

    TestPairBus m_bus;
    ConvsimProcess m_sim;
    TempDir m_data;
    ChildProcess m_run;
    std::string m_metricsAddress;
    int m_serial = -1;
    std::size_t m_echoed = 0;
};

const std::string Sent = "pelrin_bridge_sent_bytes_total{port=\"COM5\"}";
const std::string Received = "pelrin_bridge_received_bytes_total{port=\"COM5\"}";
const std::string Restarts = "pelrin_bridge_restarts_total{port=\"COM5\"}";

TEST_F(CtlMetrics, CountsTheBytesKeepsTotalsOverARestartAndPassesPromtool)
{
    Echo(1000);
    std::string text = MetricsWhen(Received, 1000);
    EXPECT_EQ(Sample(text, Sent), 1000) << text;
    EXPECT_EQ(Sample(text, Received), 1000);
    EXPECT_EQ(Sample(text, Restarts), 0);
    const std::string peer = "peer=\"" + m_sim.IpText(0) + ":";
    EXPECT_NE(text.find("pelrin_bridge_up{port=\"COM5\"," + peer), std::string::npos) << text;

    TempDir dir;
    const std::string file = dir.Path() + "/metrics.txt";
    std::ofstream(file) << text.substr(text.find("\r\n\r\n") + 4);
    EXPECT_EQ(RunProgram({"/bin/sh", "-c", "exec /usr/bin/promtool check metrics < \"$0\"", file},
                         WaitMs, ProgramOutput::Shown),
              0);

    // The figures file beside the lock follows within a second or so.
    CtlResult ports;
    for (const Deadline deadline(WaitMs); !deadline.Passed(); usleep(100 * 1000)) {
        ports = RunCtl({"ports", "--json", "--data-dir", m_data.Path()});
        if (ports.out.find("\"sent-bytes\": 1000") != std::string::npos) {
            break;
        }
    }
    ASSERT_EQ(ports.exitCode, 0) << ports.err;
    EXPECT_NE(ports.out.find("\"sent-bytes\": 1000"), std::string::npos) << ports.out;
    EXPECT_NE(ports.out.find("\"state\": \"connected\""), std::string::npos) << ports.out;

    // A bridge killed from outside is started again; what it had counted stays counted.
    const auto holder = PortBridgeHolder("COM5");
    ASSERT_TRUE(holder && holder->pid > 0);
    ASSERT_EQ(kill(holder->pid, SIGKILL), 0);
    ASSERT_TRUE(m_run.WaitForLine("COM5: connected", WaitMs));
    Echo(500);
    text = MetricsWhen(Received, 1500);
    EXPECT_EQ(Sample(text, Sent), 1500) << text;
    EXPECT_EQ(Sample(text, Restarts), 1);
}

TEST_F(CtlMetrics, MisbehavingClientsLeaveTheBridgeAndTheEndpointWorking)
{
    const int port = PortOf(m_metricsAddress);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const auto connectOne = [&to] {
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        EXPECT_EQ(connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to), 0);
        return fd;
    };
    // Slow clients that send half a request and wait, a request line of a megabyte, and
    // ten thousand connections: bytes still flow through the bridge meanwhile.
    std::vector<int> slow;
    for (int i = 0; i < 20; ++i) {
        slow.push_back(connectOne());
        (void)send(slow.back(), "GET /metr", 9, MSG_NOSIGNAL);
    }
    Echo(4096);
    const int huge = connectOne();
    const std::string line = "GET /" + std::string(1 << 20, 'x');
    (void)send(huge, line.data(), line.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    for (int i = 0; i < 10000; ++i) {
        close(connectOne());
        if (i % 2500 == 0) {
            Echo(1024);
        }
    }
    close(huge);
    Echo(4096);
    const std::string text = MetricsWhen(Sent, static_cast<long long>(m_echoed));
    EXPECT_EQ(Sample(text, Sent), static_cast<long long>(m_echoed)) << text;
    for (const int fd : slow) {
        close(fd);
    }
}

TEST_F(CtlMetrics, APrometheusServerScrapesTheBytesSent)
{
    Echo(2000);
    TempDir dir;
    const HeldTcpPort web;
    ASSERT_GT(web.Port(), 0);
    const std::string config = dir.Path() + "/prometheus.yml";
    std::ofstream(config) << "global:\n  scrape_interval: 1s\n  scrape_timeout: 1s\n"
                             "scrape_configs:\n  - job_name: pelrin\n    static_configs:\n"
                             "      - targets: ['"
                          << m_metricsAddress << "']\n";
    ChildProcess prometheus;
    ASSERT_TRUE(prometheus.Start({"/usr/bin/prometheus", "--config.file=" + config,
                                  "--storage.tsdb.path=" + dir.Path() + "/data",
                                  "--web.listen-address=127.0.0.1:" + std::to_string(web.Port()),
                                  "--log.level=warn"}));
    const std::string query =
        "/api/v1/query?query=pelrin_bridge_sent_bytes_total%7Bport%3D%22COM5%22%7D";
    const Deadline deadline(WaitMs * 2);
    std::string answer;
    while (!deadline.Passed()) {
        answer = HttpGet(web.Port(), query);
        if (answer.find("\"value\":[") != std::string::npos) {
            break;
        }
        usleep(200 * 1000);
    }
    EXPECT_NE(answer.find("\"port\":\"COM5\""), std::string::npos) << answer;
    EXPECT_NE(answer.find(",\"2000\"]"), std::string::npos) << answer;
}

} // namespace
