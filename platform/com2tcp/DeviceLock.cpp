/*
 * Finds the port directory, derives the device's lock path from it and takes the lock for this
 * process, putting the device path before the reason when the lock is refused.
 */
#include "platform/com2tcp/DeviceLock.h"

#include "core/ErrorText.h"
#include "platform/vspd/vspdport.h"

#include <climits>
#include <unistd.h>

bool TakeDeviceLock(const std::string& devicePath, BridgeLock& lock, std::string* error)
{
    char portDirectory[PATH_MAX];
    if (VspdPortDirectory(portDirectory, sizeof portDirectory) == 0) {
        return Fail(error, "VCOM_DIR must be an absolute path");
    }
    const BridgeHolder self{getpid(), OwnBridgeService()};
    std::string why;
    if (!lock.Take(BridgeLockPath(devicePath, portDirectory), self, nullptr, &why)) {
        return Fail(error, devicePath + ": " + why);
    }
    return true;
}
