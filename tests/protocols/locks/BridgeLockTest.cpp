// Where a bridge's device lock lies, and which systemd units count as the bridge services
// whose name a lock carries.
#include "protocols/locks/BridgeLock.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>

namespace {

TEST(BridgeLockPath, PairEndsByNameOtherDevicesByRealPath)
{
    TempDir dir;
    const std::string ports = dir.Path() + "/vcom";
    ASSERT_EQ(mkdir(ports.c_str(), 0700), 0);
    EXPECT_EQ(BridgeLockPath(ports + "/CON5", ports), ports + "/.bridges/CON5.lock");
    EXPECT_EQ(PairEndLockPath(ports, "CON5"), ports + "/.bridges/CON5.lock");
    EXPECT_EQ(BridgeLockPath(dir.Path() + "/vcom/../vcom/CON5", ports),
              ports + "/.bridges/CON5.lock");
    EXPECT_EQ(BridgeLockPath("/dev/null", ports), ports + "/.bridges/%2Fdev%2Fnull.lock");
    // Not a port name: by its path, so it can never pose as a pair end's lock.
    EXPECT_EQ(BridgeLockPath(ports + "/a.b", ports).rfind(ports + "/.bridges/%2F", 0), 0u);
}

TEST(BridgeServiceUnit, OnlyTheBridgeServicesUnitsCount)
{
    EXPECT_TRUE(IsBridgeServiceUnit("pelrin-bridge@COM5.service"));
    for (const char* other :
         {"pelrin-bridge@.service", "pelrin-bridge@COM5.scope", "gnome-terminal-server.service",
          "pelrin-bridge@a/b.service", "pelrin-bridge@COM 5.service"}) {
        EXPECT_FALSE(IsBridgeServiceUnit(other)) << other;
    }
}

TEST(BridgeServiceUnit, FoundInTheCgroupsOfAServiceOnly)
{
    const std::string unit = "pelrin-bridge@COM5.service";
    const std::string path = "/user.slice/user-1000.slice/user@1000.service/app.slice/" + unit;
    const struct
    {
        std::string cgroups;
        std::string found;
    } cases[] = {
        {"0::" + path + "\n", unit},                                                   // cgroup v2
        {"12:pids:/user.slice\n1:name=systemd:" + path + "\n0::" + path + "\n", unit}, // hybrid
        {"3:cpu:/\n1:name=systemd:" + path + "\n", unit},                              // cgroup v1
        {"0::/user.slice/user-1000.slice/session-2.scope\n", ""}, // a login session
        {"4:memory:" + path + "\n0::/\n", ""}, // only a controller's hierarchy names it
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(BridgeServiceInCgroups(c.cgroups), c.found) << c.cgroups;
    }
}

} // namespace
