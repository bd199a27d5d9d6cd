// The data directory's lock: one holder at a time, who is named to the others, and a lock
// file that is no plain file is never written through.
#include "protocols/locks/DataDirectoryLock.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <unistd.h>

namespace {

TEST(DataDirectoryLock, OneHolderAtATimeWhoIsNamed)
{
    TempDir dir;
    auto window = std::make_unique<DataDirectoryLock>();
    ASSERT_EQ(window->Take(dir.Path(), "pelrin", nullptr), DataDirectoryLock::Outcome::Taken);

    // A lock belongs to its open file, so a second one in this process is refused as
    // another process's would be.
    DataDirectoryLock tool;
    DataDirectoryHolder holder;
    ASSERT_EQ(tool.Take(dir.Path(), "pelrinctl", &holder), DataDirectoryLock::Outcome::Busy);
    EXPECT_EQ(holder.pid, getpid());
    EXPECT_EQ(holder.program, "pelrin");
    EXPECT_FALSE(tool.Held());

    const auto looked = DataDirectoryLockHolder(dir.Path());
    ASSERT_TRUE(looked.has_value());
    EXPECT_EQ(looked->pid, getpid());
    EXPECT_EQ(looked->program, "pelrin");

    window.reset();
    EXPECT_FALSE(DataDirectoryLockHolder(dir.Path()).has_value());
    ASSERT_EQ(tool.Take(dir.Path(), "pelrinctl", &holder), DataDirectoryLock::Outcome::Taken);
    std::ifstream file(dir.File(DataDirectoryLockName));
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, std::to_string(getpid()) + " pelrinctl\n");
}

TEST(DataDirectoryLock, ALinkInItsPlaceIsNotFollowed)
{
    TempDir dir;
    const std::string target = dir.File("target");
    std::ofstream(target) << "keep";
    ASSERT_EQ(symlink(target.c_str(), dir.File(DataDirectoryLockName).c_str()), 0);
    DataDirectoryLock lock;
    std::string error;
    EXPECT_EQ(lock.Take(dir.Path(), "pelrin", nullptr, &error), DataDirectoryLock::Outcome::Failed);
    EXPECT_NE(error.find(DataDirectoryLockName), std::string::npos) << error;
    std::ifstream kept(target);
    std::string text;
    kept >> text;
    EXPECT_EQ(text, "keep");

    EXPECT_EQ(lock.Take(dir.File("missing"), "pelrin", nullptr, &error),
              DataDirectoryLock::Outcome::Failed);
}

} // namespace
