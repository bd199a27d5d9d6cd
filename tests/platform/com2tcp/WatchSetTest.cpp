#include "platform/com2tcp/WatchSet.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The pair daemon keeps its copy of the master it passes over: once the bridge has forgotten
// and closed its own, the file's bytes must not wake the bridge, and a new descriptor that
// gets the same number must be watched for itself.
TEST(WatchSet, AForgottenDescriptorWhoseFileStaysOpenElsewhereIsNoLongerReported)
{
    int old[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, old), 0);
    const int elsewhere = fcntl(old[0], F_DUPFD_CLOEXEC, 0);
    ASSERT_GE(elsewhere, 0);
    WatchSet set;
    set.Watch(WatchSet::Device, old[0], POLLIN);
    const int number = old[0];
    set.Forget(WatchSet::Device);
    close(old[0]);

    int next[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, next), 0);
    ASSERT_EQ(next[0], number) << "the test needs the lowest free number again";
    set.Watch(WatchSet::Device, next[0], POLLIN);
    ASSERT_EQ(write(old[1], "x", 1), 1);
    ASSERT_TRUE(set.Wait(0));
    EXPECT_EQ(set.Events(WatchSet::Device, next[0]), 0) << "the old file's bytes were reported";

    ASSERT_EQ(write(next[1], "y", 1), 1);
    ASSERT_TRUE(set.Wait(10000));
    EXPECT_TRUE(set.Events(WatchSet::Device, next[0]) & POLLIN);
    for (const int fd : {elsewhere, old[1], next[0], next[1]}) {
        close(fd);
    }
}

// As with poll(): a device that hangs up is reported though nothing is waited for on it, so
// a bridge that reads nothing while no connection is up still sees its device go.
TEST(WatchSet, AHangUpComesForADescriptorThatWaitsForNothing)
{
    int master = -1;
    int slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    WatchSet set;
    set.Watch(WatchSet::Device, master, 0);
    ASSERT_TRUE(set.Wait(0));
    EXPECT_EQ(set.Events(WatchSet::Device, master), 0);
    close(slave);
    ASSERT_TRUE(set.Wait(10000));
    EXPECT_TRUE(set.Events(WatchSet::Device, master) & POLLHUP);
    // Events belong to the descriptor they came for.
    EXPECT_EQ(set.Events(WatchSet::Device, slave), 0);
    close(master);
}

// Polling before it sleeps changes when a wait returns, never what it reports: an event
// that comes while it polls, one that comes once it sleeps, and a timeout with nothing.
TEST(WatchSet, PollingBeforeItSleepsReportsWhatAPlainWaitWould)
{
    int ends[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
    WatchSet set;
    set.PollBeforeSleep(200);
    set.Watch(WatchSet::Device, ends[0], POLLIN);
    ASSERT_EQ(write(ends[1], "a", 1), 1);
    ASSERT_TRUE(set.Wait(10000));
    EXPECT_TRUE(set.Events(WatchSet::Device, ends[0]) & POLLIN);
    char byte = 0;
    ASSERT_EQ(read(ends[0], &byte, 1), 1);
    // After an event it polls first; nothing comes, so it sleeps until the timeout.
    ASSERT_TRUE(set.Wait(1));
    EXPECT_EQ(set.Events(WatchSet::Device, ends[0]), 0);
    // After a wait with nothing it sleeps at once, and still wakes for the next event.
    ASSERT_EQ(write(ends[1], "b", 1), 1);
    ASSERT_TRUE(set.Wait(10000));
    EXPECT_TRUE(set.Events(WatchSet::Device, ends[0]) & POLLIN);
    close(ends[0]);
    close(ends[1]);
}

} // namespace
