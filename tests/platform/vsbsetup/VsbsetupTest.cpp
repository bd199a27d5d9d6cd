// The installer run as pelrin runs it: no terminal, no display, its report on stdout.
#include "core/InstallLayout.h"
#include "tests/support/BusSession.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A file that cannot be opened reads as an empty string, so a caller that must tell a missing file
// from an empty one checks separately.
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
    int Run(std::vector<std::string> extraEnv, std::string* summary = nullptr,
            const std::string& program = BuiltProgram("vsbsetup"),
            std::string_view headline = "虚拟串口驱动安装")
    {
        ChildProcess setup;
        std::vector<std::string> argv = {program};
        argv.insert(argv.end(), m_options.begin(), m_options.end());
        EXPECT_TRUE(setup.Start(argv, Environment(extraEnv)));
        // The headline, then the one-line outcome.
        std::string line;
        EXPECT_TRUE(setup.WaitForLine(headline, 30000)) << headline;
        EXPECT_TRUE(setup.WaitForLine("", 30000, &line));
        if (summary) {
            *summary = line;
        }
        (void)setup.WaitForLine("never printed", 30000); // returns at the end of its output
        return setup.Stop(SIGKILL, 30000);
    }

    // The bus's variables, no display, a PATH and a home of our own, then extraEnv.
    std::vector<std::string> Environment(const std::vector<std::string>& extraEnv)
    {
        std::vector<std::string> env = m_bus.Environment();
        env.push_back("DISPLAY=");
        env.push_back("WAYLAND_DISPLAY=");
        env.push_back("PATH=" + m_tools.Path());
        env.push_back("HOME=" + m_home.Path());
        env.push_back("XDG_CONFIG_HOME=" + m_home.File("config"));
        env.insert(env.end(), extraEnv.begin(), extraEnv.end());
        return env;
    }

    std::vector<std::string> m_options = {"--no-gui"};
    // Its destructor looks the daemon up by pid file, so it also stops one that vsbsetup started
    // and that is no child of the test.
    BusSession m_bus;
    TempDir m_tools;
    TempDir m_home;
};

TEST_F(VsbsetupTest, HeadlineSpeaksTheChosenLanguage)
{
    constexpr std::string_view English = "The virtual serial port driver is installed";
    // PELRIN_LANG outranks LC_ALL: the third case sets an English locale and PELRIN_LANG=zh, and
    // expects the Chinese headline.
    const struct
    {
        std::vector<std::string> env;
        std::string_view headline;
    } cases[] = {
        {{"LC_ALL=en_US.UTF-8"}, English},
        {{"PELRIN_LANG=en"}, English}, // as the window started with --lang en passes it on
        {{"LC_ALL=en_US.UTF-8", "PELRIN_LANG=zh"}, "虚拟串口驱动安装成功"},
        {{"LC_ALL=zh_CN.UTF-8"}, "虚拟串口驱动安装成功"},
    };
    for (const auto& c : cases) {
        std::string summary;
        const int status = Run(c.env, &summary, BuiltProgram("vsbsetup"), c.headline);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.headline;
        // Only the start is compared, because the daemon of the first case keeps running: later
        // cases get "vspbusd is running already".
        EXPECT_EQ(summary.rfind("vspbusd is running", 0), 0u) << summary;
    }
}

// On a desktop the report goes to the message box of the window's package, found where the
// installed layout puts it beside vsbsetup; a box that cannot be shown leaves it on stdout.
TEST_F(VsbsetupTest, OnADisplayTheReportGoesToTheMessageBox)
{
    TempDir tree;
    const std::string bin = tree.File("bin");
    const std::string boxes = bin + "/" + pelrin::layout::LibexecDirFromBin + "/pelrin";
    std::filesystem::create_directories(bin);
    std::filesystem::create_directories(boxes);
    for (const char* program : {"vsbsetup", "vspbusd"}) {
        std::filesystem::copy_file(BuiltProgram(program), bin + "/" + program);
    }
    const std::string box = boxes + "/vsbsetup-dialog";
    {
        std::ofstream out(box);
        out << "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.args\"\nexit \"$BOX_STATUS\"\n";
    }
    ASSERT_EQ(chmod(box.c_str(), 0755), 0);

    m_options = {"--lang", "en"};
    ChildProcess shown;
    ASSERT_TRUE(shown.Start({bin + "/vsbsetup", "--lang", "en"},
                            Environment({"DISPLAY=:7", "BOX_STATUS=0"})));
    EXPECT_FALSE(shown.WaitForLine("", 30000)) << "printed although the box showed it";
    const int status = shown.Stop(SIGKILL, 30000);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    const std::string args = ReadText(box + ".args");
    EXPECT_EQ(
        args.rfind("ok\nen\nThe virtual serial port driver is installed\nvspbusd is running", 0),
        0u)
        << args;

    std::string summary;
    const int printed = Run({"DISPLAY=:7", "BOX_STATUS=1"}, &summary, bin + "/vsbsetup",
                            "The virtual serial port driver is installed");
    EXPECT_TRUE(WIFEXITED(printed) && WEXITSTATUS(printed) == 0) << printed;
    EXPECT_EQ(summary.rfind("vspbusd is running", 0), 0u) << summary;
}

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
// the unit's daemon (named, or given by its path) the way systemd would.
void WriteSystemctl(const TempDir& tools, const std::string& log)
{
    {
        // The inner block closes the stream before the script is run. This flushes it, and Linux
        // refuses to execute a file still open for writing (ETXTBSY).
        std::ofstream script(tools.File("systemctl"));
        // For "--user enable --now vspbusd.service", $2 $3 is "enable --now" and $4 the unit,
        // looked up under XDG_CONFIG_HOME unless it starts with a slash. The script sets a PATH of
        // its own to find sed, which Run's PATH does not offer.
        script << "#!/bin/sh\n"
                  "PATH=/usr/bin:/bin\n"
                  "echo \"$*\" >> '"
               << log
               << "'\n"
                  "if [ \"$2 $3\" = 'enable --now' ]; then\n"
                  "  case \"$4\" in /*) unit=\"$4\" ;; *) "
                  "unit=\"$XDG_CONFIG_HOME/systemd/user/$4\" ;; "
                  "esac\n"
                  "  exec \"$(sed -n 's/^ExecStart=//p' \"$unit\")\" --detach\n"
                  "fi\n"
                  "exit 0\n";
    }
    ASSERT_EQ(chmod(tools.File("systemctl").c_str(), 0755), 0);
}

void CopyExecutable(const std::string& from, const std::string& to)
{
    {
        // Both streams close at the end of this block, as in WriteSystemctl. Only the bytes are
        // copied, so the mode is set afterwards.
        std::ifstream in(from, std::ios::binary);
        std::ofstream out(to, std::ios::binary);
        out << in.rdbuf();
    }
    ASSERT_EQ(chmod(to.c_str(), 0755), 0);
}

TEST_F(VsbsetupTest, WithASystemdUserManagerInstallsAndStartsTheService)
{
    const std::string log = m_tools.File("systemctl.log");
    WriteSystemctl(m_tools, log);

    std::string summary;
    const int status = Run({}, &summary);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(summary, "vspbusd runs as a systemd user service");
    // daemon-reload comes before enable, since a running systemd may not know of a unit file just
    // written until it reloads.
    EXPECT_EQ(
        ReadText(log),
        "--user show-environment\n--user daemon-reload\n--user enable --now vspbusd.service\n");
    const std::string unit = ReadText(m_home.File("config/systemd/user/vspbusd.service"));
    EXPECT_EQ(unit.rfind("# Written by vsbsetup for a vspbusd in a build tree", 0), 0u) << unit;
    EXPECT_NE(unit.find("ExecStart=" + BuiltProgram("vspbusd") + "\n"), std::string::npos) << unit;
    // A systemd service does not inherit the environment of the program that enables it, so the
    // unit itself has to name the port directory.
    EXPECT_NE(unit.find("Environment=VCOM_DIR=" + m_bus.VcomDir() + "\n"), std::string::npos);
    EXPECT_NE(unit.find("WantedBy=default.target"), std::string::npos);
    EXPECT_GT(m_bus.DaemonPid(), 0);
}

// Installed (<prefix>/bin beside <prefix>/lib/systemd/user), vsbsetup writes no unit: it
// enables the shipped one, after taking away a unit an earlier build tree's vsbsetup wrote,
// which would shadow it. A unit of the user's own stays.
TEST_F(VsbsetupTest, InstalledEnablesTheShippedUnit)
{
    const struct
    {
        const char* userUnit;
        bool removed;
    } cases[] = {
        {"", false},
        {"# Written by vsbsetup for a vspbusd in a build tree; an installed PELRIN ships its "
         "own.\n[Unit]\n",
         true},
        {"[Unit]\nDescription=my own\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.userUnit);
        TempDir prefix;
        std::filesystem::create_directories(prefix.File("usr/bin"));
        std::filesystem::create_directories(prefix.File("usr/lib/systemd/user"));
        CopyExecutable(BuiltProgram("vsbsetup"), prefix.File("usr/bin/vsbsetup"));
        CopyExecutable(BuiltProgram("vspbusd"), prefix.File("usr/bin/vspbusd"));
        const std::string shipped = prefix.File("usr/lib/systemd/user/vspbusd.service");
        std::ofstream(shipped) << "[Service]\nExecStart=" << prefix.File("usr/bin/vspbusd") << "\n";
        const std::string userUnit = m_home.File("config/systemd/user/vspbusd.service");
        std::remove(userUnit.c_str());
        if (*c.userUnit) {
            std::filesystem::create_directories(m_home.File("config/systemd/user"));
            std::ofstream(userUnit) << c.userUnit;
        }
        const std::string log = m_tools.File("systemctl.log");
        std::remove(log.c_str());
        WriteSystemctl(m_tools, log);

        std::string summary;
        const int status = Run({}, &summary, prefix.File("usr/bin/vsbsetup"));
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        EXPECT_EQ(summary, "vspbusd runs as a systemd user service");
        const std::string removal =
            c.removed ? "--user disable --now vspbusd.service\n--user daemon-reload\n" : "";
        EXPECT_EQ(ReadText(log),
                  "--user show-environment\n" + removal + "--user enable --now " + shipped + "\n");
        EXPECT_EQ(ReadText(userUnit), c.removed ? "" : c.userUnit);
        // ReadText gives "" for a missing file too, so access tells whether the unit is really
        // gone.
        EXPECT_EQ(access(userUnit.c_str(), F_OK) == 0, *c.userUnit && !c.removed);
        EXPECT_GT(m_bus.DaemonPid(), 0);
        // The next case has to start a daemon from its own prefix; this one's is deleted at the
        // end of the round.
        m_bus.StopDaemon();
    }
}

TEST_F(VsbsetupTest, ARelativePortDirectoryIsRefused)
{
    std::string summary;
    const int status = Run({"VCOM_DIR=relative/vcom"}, &summary);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    EXPECT_EQ(summary, "VCOM_DIR must be an absolute path");
    // DaemonPid looks in the session's own port directory, so this shows that no daemon was
    // started there instead.
    EXPECT_EQ(m_bus.DaemonPid(), 0);
}

TEST(VsbsetupProgramTest, ExplainsItselfWithHelp)
{
    ChildProcess help;
    ASSERT_TRUE(help.Start({BuiltProgram("vsbsetup"), "--help"}));
    EXPECT_TRUE(help.WaitForLine("Usage: vsbsetup", 10000));
}

} // namespace
