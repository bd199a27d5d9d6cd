#include "devices/AddressText.h"
#include "devices/DeviceRecords.h"
#include "platform/setting/setting.h"
#include "tests/support/ByteExchange.h"
#include "tests/support/Com2tcpRunner.h"
#include "tests/support/ConvsimProcess.h"
#include "tests/support/HeldPort.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestPairBus.h"

#include <arpa/inet.h>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <random>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace {

constexpr int TimeoutMs = 2000;

// A test's end of a TCP connection, closed when it goes.
class Connection
{
public:
    // Takes over the descriptor and closes it in the destructor; -1 means none yet.
    explicit Connection(int fd = -1) : m_fd(fd) {}
    ~Connection()
    {
        if (m_fd >= 0) {
            close(m_fd);
        }
    }
    int Fd() const { return m_fd; }

    bool ConnectTo(std::uint32_t ip, int port)
    {
        // Stored before connect is tried, so the destructor closes the socket after a refused
        // connection too.
        m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const sockaddr_in to = Address(ip, port);
        return connect(m_fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0;
    }

    // Sends everything while reading back what comes, until want bytes have come.
    std::string Exchange(const std::string& data, std::size_t want)
    {
        std::string got;
        std::size_t sent = 0;
        while (got.size() < want) {
            // POLLOUT is asked for only while something is left to send; an idle socket is nearly
            // always writable, and poll would return at once without end.
            pollfd pfd{m_fd, static_cast<short>(POLLIN | (sent < data.size() ? POLLOUT : 0)), 0};
            if (poll(&pfd, 1, 10000) <= 0) {
                break;
            }
            if (pfd.revents & POLLOUT) {
                // Sending must not block: the device echoes, so a sender that wrote everything
                // before reading could fill the buffers both ways and stall. MSG_DONTWAIT takes
                // what fits now, and the loop goes back to reading.
                const ssize_t n =
                    send(m_fd, data.data() + sent, std::min<std::size_t>(data.size() - sent, 65536),
                         MSG_NOSIGNAL | MSG_DONTWAIT);
                if (n > 0) {
                    sent += static_cast<std::size_t>(n);
                }
            }
            if (pfd.revents & (POLLIN | POLLHUP)) {
                char buffer[65536];
                const ssize_t n = recv(m_fd, buffer, sizeof buffer, MSG_DONTWAIT);
                // A close or an error ends the exchange with what has come so far, so the caller
                // sees a short string rather than a separate failure. Ten seconds of silence end
                // it in the same way.
                if (n <= 0) {
                    break;
                }
                got.append(buffer, static_cast<std::size_t>(n));
            }
        }
        return got;
    }

    static sockaddr_in Address(std::uint32_t ip, int port)
    {
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(ip);
        sa.sin_port = htons(static_cast<std::uint16_t>(port));
        return sa;
    }

private:
    int m_fd;
};

std::string RandomBytes(std::size_t size)
{
    // The constant seed gives the same bytes in every run, so a failure can be repeated.
    std::mt19937 random(42);
    std::string bytes(size, '\0');
    for (char& c : bytes) {
        c = static_cast<char>(random());
    }
    return bytes;
}

// Returns a wait status, not an exit code, so callers check WIFEXITED before WEXITSTATUS; -1 means
// that the program did not start.
int ExitStatusOf(const std::vector<std::string>& args, std::string* output = nullptr)
{
    ChildProcess process;
    if (!process.Start(args)) {
        return -1;
    }
    std::string line;
    if (output) {
        while (process.WaitForLine("", 5000, &line)) {
            *output += line + "\n";
        }
    }
    // Gives the program about five seconds to end by itself. One that hangs is then killed, and
    // its status fails the callers' WIFEXITED check.
    for (int i = 0; i < 5000 && process.Running(); ++i) {
        usleep(1000);
    }
    return process.Stop(SIGKILL);
}

TEST(Convsim, HelpExplainsTheOptions)
{
    std::string output;
    const int status = ExitStatusOf({BuiltProgram("convsim"), "--help"}, &output);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    for (const char* option : {"--count", "--first-ip", "--state-dir", "--loss", "--http-port",
                               "--port", "--local-port", "--reset-ms"}) {
        EXPECT_NE(output.find(option), std::string::npos) << option;
    }
}

TEST(Convsim, BadArgumentsExitWithTwo)
{
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"--count", "0"},
        {"--count", "abc"},
        {"--count", "10001"},
        {"--count"},
        {"--count", "1", "--first-ip", "10.0.0.1"},
        {"--count", "1", "--first-ip", "127.1"},
        {"--count", "2", "--first-ip", "127.255.255.254"},
        {"--count", "1", "--loss", "1.5"},
        {"--count", "1", "--loss", "-0.1"},
        {"--count", "1", "--port", "65536"},
        {"--count", "1", "--http-port", "70000"},
        {"--count", "1", "--password", "seventeen-bytes-x"},
        {"--count", "1", "--bogus", "1"},
        {"stray"},
    };
    for (const auto& extra : cases) {
        std::vector<std::string> args{BuiltProgram("convsim")};
        args.insert(args.end(), extra.begin(), extra.end());
        const int status = ExitStatusOf(args);
        ASSERT_TRUE(WIFEXITED(status)) << testing::PrintToString(extra);
        EXPECT_EQ(WEXITSTATUS(status), 2) << testing::PrintToString(extra);
    }
}

TEST(Convsim, StopsCleanlyOnSigtermAndSigint)
{
    for (const int signal : {SIGTERM, SIGINT}) {
        ConvsimProcess sim;
        ASSERT_TRUE(sim.Start(3));
        const int status = sim.Stop(signal);
        ASSERT_TRUE(WIFEXITED(status)) << signal;
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
}

TEST(Convsim, ProtocolPortInUseFailsClearly)
{
    ConvsimProcess first;
    ASSERT_TRUE(first.Start(1));
    // Taken after the start, so the list names the port that the first process really holds and
    // the second one must collide with it. Exit status 1 sets this apart from bad arguments, which
    // give 2.
    std::vector<std::string> args = first.Arguments();
    const int status = ExitStatusOf(args);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
}

ConverterSettings Read(const DeviceEntry& entry)
{
    ConverterSettings settings{};
    // EXPECT, because ASSERT cannot be used in a function that returns a value. After a failure
    // the caller gets zeroed settings.
    EXPECT_EQ(GetConvSetting(&entry, &settings, 1, TimeoutMs), 1);
    return settings;
}

// Writes the settings and restarts the device, then waits until it answers again.
void Apply(const DeviceEntry& entry, const ConverterSettings& settings)
{
    // A failed ASSERT leaves Apply only; the calling test goes on.
    ASSERT_EQ(SetConvSetting(&entry, &settings, 1, 3000), 1);
    ASSERT_EQ(ResetConverter(&entry, 1, 1000), 1);
    ConverterSettings check{};
    // A restarting device does not answer for a while (convsim is started with --reset-ms 300), so
    // the read is tried up to 20 times with 250 ms each. Running out of tries is not reported here
    // and shows up in the caller's next step.
    for (int i = 0; i < 20 && GetConvSetting(&entry, &check, 1, 250) == 0; ++i) {
    }
}

TEST(Convsim, TcpServerEchoesEveryByteInOrder)
{
    ConvsimProcess sim;
    ASSERT_TRUE(sim.Start(2));
    const ConverterSettings settings = Read(sim.Entry(1));
    Connection connection;
    // Device 1 has the second address of the range, so the connection must go to the same index as
    // the entry that was read.
    ASSERT_TRUE(connection.ConnectTo(sim.FirstIp() + 1, settings.localPort));
    // More than the line buffers: the echo must hold back, not lose.
    const std::string data = RandomBytes(4 << 20);
    // Compared inside EXPECT_TRUE so that a failure does not print 4 MiB of random bytes.
    EXPECT_TRUE(connection.Exchange(data, data.size()) == data);
}

TEST(Convsim, TcpClientConnectsToItsRemoteAndReconnects)
{
    ConvsimProcess sim;
    ASSERT_TRUE(sim.Start(1));
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Port 0 lets the kernel choose; getsockname below reads the choice back, and the device is
    // told that number as its remote port.
    sockaddr_in local = Connection::Address(0x7F000001, 0);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&local), sizeof local), 0);
    ASSERT_EQ(listen(listener, 4), 0);
    socklen_t length = sizeof local;
    getsockname(listener, reinterpret_cast<sockaddr*>(&local), &length);

    const DeviceEntry entry = sim.Entry(0);
    ConverterSettings settings = Read(entry);
    settings.workMode = WorkModeTcpClient;
    fields::WriteAddressField(settings.remoteIpText, 0x7F000001);
    settings.remotePort = ntohs(local.sin_port);
    Apply(entry, settings);

    // The first round shows that the device connects. The accepted connection is closed at the end
    // of the loop body, so the second round can succeed only with a new one.
    for (int round = 0; round < 2; ++round) {
        pollfd pfd{listener, POLLIN, 0};
        ASSERT_EQ(poll(&pfd, 1, 10000), 1) << "round " << round;
        sockaddr_in peer{};
        length = sizeof peer;
        Connection accepted(
            accept4(listener, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_CLOEXEC));
        EXPECT_EQ(ntohl(peer.sin_addr.s_addr), sim.FirstIp()) << "from the device's address";
        EXPECT_EQ(accepted.Exchange("hello device", 12), "hello device");
        // Closing makes the device connect again.
    }
    close(listener);
}

TEST(Convsim, UdpModeEchoesToItsRemote)
{
    ConvsimProcess sim;
    ASSERT_TRUE(sim.Start(1));
    const int remote = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in local = Connection::Address(0x7F000001, 0);
    ASSERT_EQ(bind(remote, reinterpret_cast<sockaddr*>(&local), sizeof local), 0);
    socklen_t length = sizeof local;
    getsockname(remote, reinterpret_cast<sockaddr*>(&local), &length);

    const DeviceEntry entry = sim.Entry(0);
    ConverterSettings settings = Read(entry);
    settings.workMode = WorkModeUdp;
    // With 0 the device picks its own port, so the settings are read again after the restart to
    // learn where to send.
    settings.localPort = 0;
    fields::WriteAddressField(settings.remoteIpText, 0x7F000001);
    settings.remotePort = ntohs(local.sin_port);
    Apply(entry, settings);
    const ConverterSettings running = Read(entry);
    ASSERT_GT(running.localPort, 0);

    // A second socket sends, so the datagram can reach the first one only if the device echoes to
    // its configured remote and not to the sender.
    const int sender = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const sockaddr_in device = Connection::Address(sim.FirstIp(), running.localPort);
    ASSERT_EQ(
        sendto(sender, "datagram", 8, 0, reinterpret_cast<const sockaddr*>(&device), sizeof device),
        8);
    pollfd pfd{remote, POLLIN, 0};
    ASSERT_EQ(poll(&pfd, 1, 5000), 1);
    char buffer[64];
    EXPECT_EQ(recv(remote, buffer, sizeof buffer, 0), 8);
    EXPECT_EQ(std::string(buffer, 8), "datagram");
    close(sender);
    close(remote);
}

std::string HttpGet(std::uint32_t ip, int port, const std::string& request)
{
    Connection connection;
    if (!connection.ConnectTo(ip, port)) {
        return {};
    }
    send(connection.Fd(), request.data(), request.size(), MSG_NOSIGNAL);
    std::string response;
    char buffer[4096];
    ssize_t n;
    // Reads until the server closes the connection, which marks the end of the response. An empty
    // result means that no connection or no answer came.
    while ((n = recv(connection.Fd(), buffer, sizeof buffer, 0)) > 0) {
        response.append(buffer, static_cast<std::size_t>(n));
    }
    return response;
}

TEST(Convsim, StatusPageShowsEachDevice)
{
    // Declared before the simulator and so destroyed after it: the port stays held for as long as
    // convsim uses it.
    const HeldTcpPort held;
    const int httpPort = held.Port();
    ConvsimProcess sim;
    ASSERT_TRUE(sim.Start(2, {"--http-port", std::to_string(httpPort)}));
    const std::string page = HttpGet(sim.FirstIp() + 1, httpPort, "GET / HTTP/1.0\r\n\r\n");
    // rfind with position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(page.rfind("HTTP/1.0 200 OK\r\n", 0), 0u) << page;
    EXPECT_NE(page.find(ConvsimProcess::MacText(1)), std::string::npos);
    EXPECT_NE(page.find(sim.IpText(1)), std::string::npos);
    EXPECT_EQ(page.find("admin"), std::string::npos) << "no password on the page";
    EXPECT_EQ(HttpGet(sim.FirstIp(), httpPort, "GET /x HTTP/1.0\r\n\r\n").rfind("HTTP/1.0 404", 0),
              0u);
    EXPECT_EQ(HttpGet(sim.FirstIp(), httpPort, "POST / HTTP/1.0\r\n\r\n").rfind("HTTP/1.0 405", 0),
              0u);
    EXPECT_EQ(HttpGet(sim.FirstIp(), httpPort, "nonsense\r\n\r\n").rfind("HTTP/1.0 400", 0), 0u);
    // 9000 bytes without a line end: an endless request line must be answered with 400 rather than
    // waited on.
    EXPECT_EQ(HttpGet(sim.FirstIp(), httpPort, std::string(9000, 'A')).rfind("HTTP/1.0 400", 0),
              0u);
}

TEST(Convsim, StatePersistsAcrossRestartsInPrivateFiles)
{
    TempDir dir;
    const std::string stateDir = dir.File("state");
    ConvsimProcess sim;
    ASSERT_TRUE(sim.Start(2, {"--state-dir", stateDir}));
    const DeviceEntry entry = sim.Entry(1);
    ConverterSettings settings = Read(entry);
    settings.baudRate = 4800;
    ASSERT_EQ(SetConvSetting(&entry, &settings, 1, 3000), 1);
    char password[17] = "kept-secret";
    ASSERT_EQ(SetConvPassword(&entry, password, 1, TimeoutMs), 1);
    ASSERT_EQ(WEXITSTATUS(sim.Stop()), 0);

    struct stat st
    {
    };
    ASSERT_EQ(stat(stateDir.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // File names count from 1 while entries count from 0, so entry 1 is kept in device-0002.state.
    ASSERT_EQ(stat((stateDir + "/device-0002.state").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // Restart passes the same state directory and addresses, so the entry made before the stop
    // still names the same device; only the protocol port may differ.
    ASSERT_TRUE(sim.Restart());
    EXPECT_EQ(Read(entry).baudRate, 4800);
    // Device 0 was not written to, so it shows that the saved speed belongs to one device and did
    // not spread.
    EXPECT_EQ(Read(sim.Entry(0)).baudRate, 115200);
    char buffer[17] = {};
    ASSERT_EQ(GetConvPassword(&entry, buffer, sizeof buffer, 1, TimeoutMs), 1);
    EXPECT_STREQ(buffer, "kept-secret");
}

TEST(Convsim, DamagedStateFileStopsTheStartAndIsKept)
{
    TempDir dir;
    const std::string path = dir.File("device-0001.state");
    {
        // The temporary stream is closed at the end of this statement, so the text is on disk
        // before convsim starts.
        std::ofstream(path) << "not a state file";
    }
    ConvsimProcess sim;
    // The damaged file belongs to the only device. Start fails because no ready line comes, and
    // Stop then collects the exit status, which must be 1.
    ASSERT_FALSE(sim.Start(1, {"--state-dir", dir.Path()}));
    const int status = sim.Stop();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    std::ifstream in(path);
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(content, "not a state file");
}

} // namespace

namespace {

// Plain char here, so that these can be put straight into strings.
constexpr char IAC = '\xff', WILL = '\xfb', DO = '\xfd', SB = '\xfa', SE = '\xf0';
constexpr char COM_PORT = 44;

// Wraps a command byte and its value as they are: ComPort("\x04\x02") gives FF FA 2C 04 02 FF F0.
// A 0xFF among the parameters would have to be doubled by the caller.
std::string ComPort(std::string parameters)
{
    return std::string{IAC, SB, COM_PORT} + parameters + std::string{IAC, SE};
}

// A TCP Server device with its status page: an RFC 2217 client sets its line.
class ConvsimComPort : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_sim.Start(1, {"--http-port", std::to_string(m_httpPort)}));
        const ConverterSettings settings = Read(m_sim.Entry(0));
        ASSERT_TRUE(m_connection.ConnectTo(m_sim.FirstIp(), settings.localPort));
    }
    std::string Page() { return HttpGet(m_sim.FirstIp(), m_httpPort, "GET / HTTP/1.0\r\n\r\n"); }

    // The order of these members matters: m_httpPort is initialised from m_held, and the
    // connection is closed before the simulator goes.
    const HeldTcpPort m_held;
    const int m_httpPort = m_held.Port();
    ConvsimProcess m_sim;
    Connection m_connection;
};

TEST_F(ConvsimComPort, AnOfferingClientSetsTheLineAndGetsTelnetFraming)
{
    EXPECT_EQ(m_connection.Exchange(std::string{IAC, WILL, COM_PORT}, 3),
              (std::string{IAC, DO, COM_PORT}));
    const std::string set = ComPort(std::string("\x01\x00\x00\xe1\x00", 5)) + ComPort("\x04\x02") +
                            ComPort("\x05\x03") + ComPort(std::string("\x02\x00", 2));
    // After the first answer the session hears the lines once: CTS, DSR and DCD.
    const std::string answers = ComPort(std::string("\x65\x00\x00\xe1\x00", 5)) +
                                ComPort("\x6b\xb0") + ComPort("\x68\x02") + ComPort("\x69\x03") +
                                ComPort("\x66\x08");
    EXPECT_EQ(m_connection.Exchange(set, answers.size()), answers);
    EXPECT_NE(Page().find("57600 8N2 RTS/CTS"), std::string::npos) << Page();

    // A speed the line cannot take leaves it as it was, and the answer says so.
    const std::string odd = ComPort(std::string("\x01\x00\x00\x30\x39", 5)); // 12345
    const std::string kept = ComPort(std::string("\x65\x00\x00\xe1\x00", 5));
    EXPECT_EQ(m_connection.Exchange(odd, kept.size()), kept);
    // Data is framed: 0xFF comes doubled both ways. Malformed commands change nothing; a
    // stop size out of range is answered with the one in force.
    const std::string junk = ComPort("\x01\x02") + ComPort("\x77") + ComPort("\x04\x09") +
                             std::string{IAC, SB, COM_PORT, '\x01'} + std::string(200, 'x') +
                             std::string{IAC, SE};
    const std::string data = std::string("a\xff\xff"
                                         "b",
                                         4);
    const std::string back = data + ComPort("\x68\x02");
    EXPECT_EQ(m_connection.Exchange(junk + data, back.size()), back);
    EXPECT_NE(Page().find("57600 8N2 RTS/CTS"), std::string::npos) << Page();
}

TEST_F(ConvsimComPort, ModemLinesFollowTheLoopbackPlugThroughTheMask)
{
    EXPECT_EQ(m_connection.Exchange(std::string{IAC, WILL, COM_PORT}, 3),
              (std::string{IAC, DO, COM_PORT}));
    // Each command with its answer and the NOTIFY-MODEMSTATE that follows, if any.
    const struct
    {
        std::string command;
        std::string answers;
    } steps[] = {
        // The mask first: the lines in force, ANDed with it (CTS and DSR of CTS, DSR, DCD).
        {ComPort("\x0b\x30"), ComPort("\x6f\x30") + ComPort("\x6b\x30")},
        // RTS off drops CTS; its delta bit is masked out.
        {ComPort("\x05\x0c"), ComPort("\x69\x0c") + ComPort("\x6b\x20")},
        // A line set as it is moves nothing.
        {ComPort("\x05\x0c"), ComPort("\x69\x0c")},
        // DTR off drops DSR and DCD: nothing of the mask is left, so nothing is told.
        {ComPort("\x05\x09"), ComPort("\x69\x09")},
        {ComPort(std::string("\x0b\xff\xff", 3)), ComPort(std::string("\x6f\xff\xff", 3))},
        // DTR on: DSR and DCD with their deltas.
        {ComPort("\x05\x08"), ComPort("\x69\x08") + ComPort("\x6b\xaa")},
        // RTS on: CTS and its delta beside the others; RI is never wired.
        {ComPort("\x05\x0b"), ComPort("\x69\x0b") + ComPort("\x6b\xb1")},
    };
    // A line-state mask after each step: its answer comes behind the step's, so a missing
    // or extra notification shows.
    const std::string fence = ComPort(std::string("\x0a\x00", 2));
    const std::string fenced = ComPort(std::string("\x6e\x00", 2));
    for (const auto& step : steps) {
        EXPECT_EQ(m_connection.Exchange(step.command + fence, step.answers.size() + fenced.size()),
                  step.answers + fenced);
    }
}

// pyserial's rfc2217:// client reads every modem line, and they follow its DTR and RTS.
TEST_F(ConvsimComPort, PyserialReadsEveryModemLine)
{
    const std::string script = std::string(std::getenv("PELRIN_SOURCE_DIR")) +
                               "/tests/platform/convsim/rfc2217_modem_lines.py";
    const ConverterSettings settings = Read(m_sim.Entry(0));
    ChildProcess client;
    ASSERT_TRUE(client.Start(
        {"/usr/bin/python3", script, m_sim.IpText(0), std::to_string(settings.localPort)}));
    EXPECT_TRUE(client.WaitForLine("done", 60000));
    EXPECT_EQ(ExitCode(client, 60000), 0);
}

TEST_F(ConvsimComPort, ARawClientGetsEveryByteBackEvenIfItLooksLikeACommand)
{
    // 0xFF followed by a byte that starts no negotiation: raw, byte for byte.
    std::string data = std::string("\xff\x01\xff\xfb\x2c", 5) + RandomBytes(64 << 10);
    // FF 01 at the start settles that the client is raw. FF FB 2C after it would be an offer of
    // COM_PORT, yet it must come back as plain data and leave the line at its default.
    EXPECT_TRUE(m_connection.Exchange(data, data.size()) == data);
    EXPECT_NE(Page().find("115200 8N1"), std::string::npos) << Page();
}

} // namespace

namespace {

// The whole road with our own two ends: a program sets COM5, com2tcp --telnet on CON5
// tells the emulated device by RFC 2217, and the device's status page shows its line so.
TEST(ConvsimBridge, TheApplicationsSettingsReachTheDevicesLine)
{
    // What is declared later is destroyed first, so the bridge stops before the pair and the
    // device it joins.
    const HeldTcpPort held;
    const int httpPort = held.Port();
    ConvsimProcess sim;
    ASSERT_TRUE(sim.Start(1, {"--http-port", std::to_string(httpPort)}));
    const ConverterSettings settings = Read(sim.Entry(0));
    TestPairBus bus;
    std::string error;
    ASSERT_TRUE(bus.StartWithPair("COM5", "CON5", &error)) << error;
    ChildProcess bridge;
    // The last argument is the line that shows RFC 2217 as agreed; the COM port is opened and set
    // after that, so the change is made with the option in force.
    ASSERT_TRUE(StartCom2tcp(
        bridge,
        {"--telnet", bus.PortPath("CON5"), sim.IpText(0), std::to_string(settings.localPort)},
        "rfc2217 state=agreed"));
    // O_NONBLOCK keeps open from waiting for a carrier, and O_NOCTTY keeps the port from becoming
    // the controlling terminal.
    const int com = open(bus.PortPath("COM5").c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(com, 0);
    termios tio{};
    ASSERT_EQ(tcgetattr(com, &tio), 0);
    cfsetspeed(&tio, B57600);
    // Added to the flags just read, so the character size and parity stay as they were; these two
    // bits account for the 2 and the RTS/CTS on the page.
    tio.c_cflag |= CSTOPB | CRTSCTS;
    ASSERT_EQ(tcsetattr(com, TCSANOW, &tio), 0);
    const auto page = [&] { return HttpGet(sim.FirstIp(), httpPort, "GET / HTTP/1.0\r\n\r\n"); };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // tcsetattr returns before the change has crossed the pair, the bridge and the network, so the
    // page is asked again until it shows the new line or 20 seconds have passed.
    while (page().find("57600 8N2 RTS/CTS") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline) {
        usleep(5000);
    }
    EXPECT_NE(page().find("57600 8N2 RTS/CTS"), std::string::npos) << page();
    // The :: picks the function with a seed from the shared header; without it the one-argument
    // RandomBytes above would hide it. Each 0xFF must be doubled and undone in both directions, so
    // a high share of them tests the framing hard.
    const std::vector<std::uint8_t> bytes = ::RandomBytes(256 * 1024, 17); // a quarter 0xFF
    EXPECT_TRUE(Exchange(com, bytes, bytes.size(), 60000) == bytes);
    close(com);
}

} // namespace
