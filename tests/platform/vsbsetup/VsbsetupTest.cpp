// The installer run as pelrin runs it: no terminal, no display, its report on stdout.
#include "tests/platform/vspd/BusSession.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>

namespace {

std::string ReadText(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class VsbsetupTest : public ::testing::Test
{
protected:
    // Runs vsbsetup to its end with a PATH of our own; returns its exit status.
    int Run(std::vector<std::string> extraEnv, std::string* summary = nullptr)
    {
        std::vector<std::string> env = m_bus.Environment();
        env.push_back("DISPLAY=");
        env.push_back("WAYLAND_DISPLAY=");
        env.push_back("PATH=" + m_tools.Path());
        env.push_back("HOME=" + m_home.Path());
        env.push_back("XDG_CONFIG_HOME=" + m_home.File("config"));
        env.insert(env.end(), extraEnv.begin(), extraEnv.end());
        ChildProcess setup;
        EXPECT_TRUE(setup.Start({BuiltProgram("vsbsetup"), "--no-gui"}, env));
        // The headline, then the one-line outcome.
        std::string line;
        EXPECT_TRUE(setup.WaitForLine("虚拟串口驱动安装", 30000));
        EXPECT_TRUE(setup.WaitForLine("", 30000, &line));
        if (summary) {
            *summary = line;
        }
        (void)setup.WaitForLine("never printed", 30000); // returns at the end of its output
        return setup.Stop(SIGKILL, 30000);
    }

    BusSession m_bus;
    TempDir m_tools;
    TempDir m_home;
};

TEST_F(VsbsetupTest, WithoutSystemdStartsTheDaemonDirectly)
{
    std::string summary;
    const int status = Run({}, &summary);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(summary, "vspbusd is running");
    EXPECT_GT(m_bus.DaemonPid(), 0);
    struct stat st
    {
    };
    ASSERT_EQ(stat(m_bus.VcomDir().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // Again: it finds the daemon there and leaves it alone.
    const pid_t pid = m_bus.DaemonPid();
    EXPECT_EQ(WEXITSTATUS(Run({}, &summary)), 0);
    EXPECT_EQ(summary, "vspbusd is running already");
    EXPECT_EQ(m_bus.DaemonPid(), pid);
}

// systemd cannot run here; a stand-in systemctl records what it is asked and starts
// the unit's daemon the way systemd would.
TEST_F(VsbsetupTest, WithASystemdUserManagerInstallsAndStartsTheService)
{
    const std::string log = m_tools.File("systemctl.log");
    {
        std::ofstream script(m_tools.File("systemctl"));
        script << "#!/bin/sh\n"
                  "PATH=/usr/bin:/bin\n"
                  "echo \"$*\" >> '"
               << log
               << "'\n"
                  "if [ \"$2 $3\" = 'enable --now' ]; then\n"
                  "  exec \"$(sed -n 's/^ExecStart=//p' \"$XDG_CONFIG_HOME/systemd/user/$4\")\" "
                  "--detach\n"
                  "fi\n"
                  "exit 0\n";
    }
    ASSERT_EQ(chmod(m_tools.File("systemctl").c_str(), 0755), 0);

    std::string summary;
    const int status = Run({}, &summary);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(summary, "vspbusd runs as a systemd user service");
    EXPECT_EQ(
        ReadText(log),
        "--user show-environment\n--user daemon-reload\n--user enable --now vspbusd.service\n");
    const std::string unit = ReadText(m_home.File("config/systemd/user/vspbusd.service"));
    EXPECT_NE(unit.find("ExecStart=" + BuiltProgram("vspbusd") + "\n"), std::string::npos) << unit;
    EXPECT_NE(unit.find("Environment=VCOM_DIR=" + m_bus.VcomDir() + "\n"), std::string::npos);
    EXPECT_NE(unit.find("WantedBy=default.target"), std::string::npos);
    EXPECT_GT(m_bus.DaemonPid(), 0);
}

TEST_F(VsbsetupTest, ARelativePortDirectoryIsRefused)
{
    std::string summary;
    const int status = Run({"VCOM_DIR=relative/vcom"}, &summary);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    EXPECT_EQ(summary, "VCOM_DIR must be an absolute path");
    EXPECT_EQ(m_bus.DaemonPid(), 0);
}

TEST(VsbsetupProgramTest, ExplainsItselfWithHelp)
{
    ChildProcess help;
    ASSERT_TRUE(help.Start({BuiltProgram("vsbsetup"), "--help"}));
    EXPECT_TRUE(help.WaitForLine("Usage: vsbsetup", 10000));
}

} // namespace
