/*
 * Asks the emulated device for its settings first, so that the port stored through pelrinctl
 * points at the TCP port the device itself reports.
 */
#include "tests/cli/DeviceClientPort.h"

#include "platform/setting/setting.h"
#include "tests/cli/CtlRun.h"
#include "tests/support/ConvsimProcess.h"

bool AddDeviceClientPort(const std::string& name, const ConvsimProcess& sim, int index,
                         const std::string& dataDir, std::string* error)
{
    DeviceEntry device = sim.Entry(index);
    ConverterSettings settings{};
    // Any result but 1 ends here, before pelrinctl runs, so the port table stays untouched.
    if (GetConvSetting(&device, &settings, 1, 3000) != 1) {
        *error = "the device does not answer a read of its settings";
        return false;
    }
    const CtlResult added = RunCtl({"port", "add", name, "--host", sim.IpText(index), "--port",
                                    std::to_string(settings.localPort), "--data-dir", dataDir});
    if (added.exitCode != 0) {
        *error = "pelrinctl port add: " + added.err;
        return false;
    }
    return true;
}
