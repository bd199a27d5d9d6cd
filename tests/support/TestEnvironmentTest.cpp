// The test harness itself: every test program and script test runs with a home and XDG
// folders of its own, never those of whoever runs the tests.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <pwd.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr const char* Folders[] = {"HOME",           "XDG_CONFIG_HOME", "XDG_DATA_HOME",
                                   "XDG_STATE_HOME", "XDG_CACHE_HOME",  "XDG_RUNTIME_DIR"};

// The path up to its last slash: "/tmp/x/home" gives "/tmp/x", the directory that all six folders
// share.
std::string ParentOf(const std::string& path)
{
    return path.substr(0, path.rfind('/'));
}

bool IsFolder(const std::string& path)
{
    struct stat st
    {
    };
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

TEST(TestEnvironment, EveryFolderIsTheTestsOwnAndNoneIsTheUsers)
{
    // The account database is asked because HOME has already been replaced by the time a test
    // runs.
    const passwd* user = getpwuid(getuid());
    ASSERT_NE(user, nullptr);
    const std::string userHome = user->pw_dir;
    const std::string root = ParentOf(std::getenv("HOME"));
    EXPECT_NE(root.find("/pelrin-home-"), std::string::npos) << root;
    for (const char* variable : Folders) {
        const char* value = std::getenv(variable);
        ASSERT_NE(value, nullptr) << variable;
        const std::string path = value;
        EXPECT_EQ(ParentOf(path), root) << variable;
        // rfind from position 0 matches only at the start. The added slash keeps a home of
        // /home/al from matching a path under /home/alice.
        EXPECT_NE(path.rfind(userHome + "/", 0), 0u) << variable << " lies in " << userHome;
        struct stat st
        {
        };
        ASSERT_EQ(stat(path.c_str(), &st), 0) << path;
        EXPECT_TRUE(S_ISDIR(st.st_mode)) << path;
        // The mask drops the file type bits and leaves the permissions, which must give nothing to
        // group or others.
        EXPECT_EQ(st.st_mode & 0777, 0700u) << path;
        EXPECT_EQ(st.st_uid, getuid()) << path;
    }
}

TEST(TestEnvironment, AForkedChildThatEndsNormallyLeavesTheHomeInPlace)
{
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::exit(0); // runs the static destructors, as a careless child would
    }
    int status = 0;
    // Waiting first means the child's destructors have finished before the folders are looked at.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(IsFolder(std::getenv("HOME")));
    EXPECT_TRUE(IsFolder(std::getenv("XDG_STATE_HOME")));
}

TEST(TestEnvironment, AScriptTestGetsFoldersOfItsOwnRemovedAfterIt)
{
    const std::string wrapper =
        std::string(std::getenv("PELRIN_SOURCE_DIR")) + "/tests/support/private-home.sh";
    // popen hands this to a shell. The single quotes keep that shell from expanding the variables,
    // so the inner bash does it, with the environment the wrapper gave it. The touched files make
    // the wrapper remove folders that are not empty.
    const std::string command =
        "/bin/bash '" + wrapper + "' /bin/bash -c '" +
        "touch \"$HOME/written\" \"$XDG_STATE_HOME/COM5.log\" && echo folders \"$HOME\" "
        "\"$XDG_CONFIG_HOME\" \"$XDG_DATA_HOME\" \"$XDG_STATE_HOME\" \"$XDG_CACHE_HOME\" "
        "\"$XDG_RUNTIME_DIR\"'";
    FILE* script = popen(command.c_str(), "r");
    ASSERT_NE(script, nullptr);
    char text[4096] = {};
    const std::string line = std::fgets(text, sizeof text, script) ? text : "";
    // pclose waits for the wrapper to end, so the checks below see the state after its clean-up.
    EXPECT_EQ(pclose(script), 0) << line;
    ASSERT_EQ(line.rfind("folders ", 0), 0u) << line;
    // Skips the 8 characters of "folders "; the rest splits at spaces into one path per variable.
    std::istringstream words(line.substr(8));
    std::string folder;
    int count = 0;
    for (; words >> folder; ++count) {
        EXPECT_NE(folder, std::getenv("HOME"));
        EXPECT_NE(folder.find("/pelrin-home-"), std::string::npos) << folder;
        EXPECT_FALSE(IsFolder(folder)) << folder << " is left behind";
    }
    EXPECT_EQ(count, 6) << line;
}

} // namespace
