#pragma once

#include "core/HolderLock.h"

#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

// The one bridge a device may have. A running bridge holds the holder lock
// (core/HolderLock.h) of the device's lock file in the port directory's ".bridges" folder,
// whose line names it:
//   pid 1234 unit pelrin-bridge@COM5.service
// (the unit only when the bridge runs in the bridge service). Whoever wants to know tests
// the lock, which takes nothing, and the device itself is never opened to find out.

// The bridge service's units are "pelrin-bridge@<port>.service".
inline constexpr char BridgeServicePrefix[] = "pelrin-bridge@";
inline constexpr char BridgeServiceSuffix[] = ".service";

struct BridgeHolder
{
    pid_t pid = 0;    // 0 while the holder has not yet written its line
    std::string unit; // its bridge service unit, empty outside one
};

// "process 1234 (pelrin-bridge@COM5.service)", "process 1234", "another process".
[[nodiscard]] std::string DescribeHolder(const BridgeHolder& holder);

// The lock file of a device: <portDirectory>/.bridges/CON5.lock for a pair end of the port
// directory (a name of letters and digits in that folder, compared by its real path);
// for any other device its real path with every byte but letters, digits, '.', '_' and
// '-' written %XX: <portDirectory>/.bridges/%2Fdev%2FttyUSB0.lock.
[[nodiscard]] std::string BridgeLockPath(const std::string& devicePath,
                                         const std::string& portDirectory);
// The lock file of the pair end of that name (letters and digits) in the port directory:
// what BridgeLockPath gives for portDirectory/name, without looking at the file system.
[[nodiscard]] std::string PairEndLockPath(const std::string& portDirectory,
                                          const std::string& name);

// The held lock of one device, let go of when the object goes.
class BridgeLock
{
public:
    // Takes the lock at lockPath for self, making the folder (mode 0700) when it is
    // missing. False when another bridge holds it (*holder then says who, *error
    // names it) or when the folder or file cannot be used (*error says why).
    [[nodiscard]] bool Take(const std::string& lockPath, const BridgeHolder& self,
                            BridgeHolder* holder, std::string* error);

private:
    HolderLock m_lock;
};

// Who holds the lock at lockPath now; none when nobody does or there is no such file.
[[nodiscard]] std::optional<BridgeHolder> BridgeLockHolder(const std::string& lockPath);

// The bridge service unit this process runs in, read from /proc/self/cgroup (a unit's
// processes sit in its cgroup, children included); empty outside one.
[[nodiscard]] std::string OwnBridgeService();
// The same from the text of a /proc/<pid>/cgroup file.
[[nodiscard]] std::string BridgeServiceInCgroups(std::string_view cgroups);

// True for "pelrin-bridge@<name>.service" with a name of letters and digits.
[[nodiscard]] bool IsBridgeServiceUnit(const std::string& unit);
