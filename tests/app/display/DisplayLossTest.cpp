// Losing the display (the X server ends, as at a logout) while the window is open: Qt's
// X11 plugin then ends the program with exit(). It must end cleanly: no signal, no core,
// every bridge ended, the data files as they were.
#include "core/AtomicFile.h"
#include "devices/DeviceNameTable.h"
#include "tests/app/display/XWindows.h"
#include "tests/support/BusSession.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/HeldPort.h"
#include "tests/support/TempDir.h"
#include "vports/PortTable.h"
#include "vports/VComFile.h"
#include "vports/VirtualPairDriver.h"

#include <chrono>
#include <csignal>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// Whether the process catches (SigCgt) or ignores (SigIgn) signal, from /proc/<pid>/status.
bool SignalIn(pid_t pid, const std::string& field, int signal)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field + ":", 0) == 0) {
            return (std::stoull(line.substr(field.size() + 1), nullptr, 16) >> (signal - 1)) & 1;
        }
    }
    ADD_FAILURE() << "no " << field << " for " << pid;
    return false;
}

class DisplayLossTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (access("/usr/bin/Xvfb", X_OK) != 0) {
            GTEST_SKIP() << "Xvfb is not installed (scripts/ensure-deps.sh installs it)";
        }
        ASSERT_TRUE(m_bus.StartDaemon());
        ASSERT_EQ(chdir(m_data.Path().c_str()), 0);
        WriteDataFiles();
        // The server tells its display number once it takes connections.
        ASSERT_TRUE(m_server.Start({"/usr/bin/Xvfb", "-displayfd", "1", "-nolisten", "tcp",
                                    "-screen", "0", "1024x768x24"}));
        std::string number;
        ASSERT_TRUE(m_server.WaitForLine("", 30000, &number));
        m_display = ":" + number;
    }

    // A port bridged to a local TCP endpoint, and one device name.
    void WriteDataFiles()
    {
        ASSERT_TRUE(CreateVirtualPair("COM5", "CON5"));
        PortTable ports;
        auto entry = std::make_unique<VirtualPortEntry>();
        std::strcpy(entry->portName, "COM5");
        std::strcpy(entry->localAddress, "NULL");
        std::strcpy(entry->localPortText, "NULL");
        std::strcpy(entry->remoteAddress, "127.0.0.1");
        std::strcpy(entry->remotePortText, std::to_string(m_refused.Port()).c_str());
        entry->mode = TcpClient;
        ports.InsertPortEntry(std::move(entry));
        ASSERT_TRUE(SavePortTable(ports));
        DeviceNameTable names;
        names.StoreDeviceName("00-11-22-33-44-55", "\xB1\xC3"); // 泵
        ASSERT_TRUE(names.SaveDeviceNames("namecom.inf"));
        ASSERT_TRUE(ReadWholeFile("VCom.inf", m_ports));
        ASSERT_TRUE(ReadWholeFile("namecom.inf", m_names));
    }

    // Starts the program on the display and waits for its window.
    void StartOnTheDisplay(const std::string& program)
    {
        ASSERT_TRUE(m_program.Start({BuiltProgram(program)},
                                    {"DISPLAY=" + m_display, "QT_QPA_PLATFORM=xcb"}));
        ASSERT_TRUE(WaitForWindow(m_display, "PELRIN", 60000));
    }

    // Ends the X server and returns the program's wait status once it has ended.
    int EndTheDisplay()
    {
        m_server.Stop(SIGTERM, 30000);
        const auto deadline = Clock::now() + std::chrono::seconds(60);
        while (m_program.Running() && Clock::now() < deadline) {
            usleep(10000);
        }
        return m_program.Stop(SIGKILL); // the status of a program that has ended already
    }

    void ExpectTheDataFilesAsTheyWere()
    {
        std::string ports;
        std::string names;
        ASSERT_TRUE(ReadWholeFile("VCom.inf", ports));
        ASSERT_TRUE(ReadWholeFile("namecom.inf", names));
        EXPECT_EQ(ports, m_ports);
        EXPECT_EQ(names, m_names);
    }

    BusSession m_bus;
    const HeldTcpPort m_refused; // the bridge's peer, where nobody listens
    TempDir m_data;
    ChildProcess m_server;
    ChildProcess m_program;
    std::string m_display;
    std::string m_ports;
    std::string m_names;
};

TEST_F(DisplayLossTest, TheProgramEndsWithoutASignal)
{
    StartOnTheDisplay("pelrin");
    const int status = EndTheDisplay();
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    ExpectTheDataFilesAsTheyWere();
}

TEST_F(DisplayLossTest, StartedBridgesEndWithTheProgram)
{
    StartOnTheDisplay("display_loss_pelrin");
    std::string line;
    ASSERT_TRUE(m_program.WaitForLine("bridge ", 60000, &line));
    const pid_t bridge = std::stoi(line.substr(line.find(' ') + 1));
    ASSERT_GT(bridge, 0);
    ASSERT_FALSE(ProcessGone(bridge));

    // A write to the X server that has just gone fails instead of ending the program by
    // SIGPIPE; caught, not ignored, so the programs it starts do not inherit it ignored.
    EXPECT_TRUE(SignalIn(m_program.Pid(), "SigCgt", SIGPIPE));
    EXPECT_FALSE(SignalIn(m_program.Pid(), "SigIgn", SIGPIPE));

    const int status = EndTheDisplay();
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    // Ended and reaped by the program itself, not left to die after it.
    EXPECT_TRUE(ProcessGone(bridge));
    ExpectTheDataFilesAsTheyWere();
}

} // namespace
