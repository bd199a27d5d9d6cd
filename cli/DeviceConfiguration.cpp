#include "cli/DeviceConfiguration.h"

#include "core/PortNumber.h"
#include "platform/setting/DiscoveryTargets.h"

#include <cstdlib>

bool CheckDeviceConfiguration(const Invocation& call, int* status)
{
    std::string lines;
    bool unreadable = false;
    const auto add = [&lines](const std::string& line) {
        lines += (lines.empty() ? "" : "\n") + line;
    };
    const char* port = std::getenv("PELRIN_DEVICE_PORT");
    std::uint16_t number = 0;
    if (port && *port && !ParsePortNumber(port, &number)) {
        add("PELRIN_DEVICE_PORT='" + std::string(port) + "': not a port number 1 to 65535");
    }
    // The library reads the variable first, then the search file: the errors come in
    // that order, so those past the variable's own are the file's.
    const char* list = std::getenv("PELRIN_DISCOVERY_ADDRS");
    setting::SearchTargets listed;
    std::vector<setting::TargetError> listErrors;
    if (list && *list) {
        setting::ParseTargets(list, &listed, &listErrors);
        if (listErrors.empty() && listed.Empty()) {
            add("PELRIN_DISCOVERY_ADDRS='" + std::string(list) + "' names no address");
        }
    }
    std::vector<setting::TargetError> errors;
    static_cast<void>(setting::DiscoveryTargets(&errors));
    const std::string file = setting::SearchFilePath();
    for (std::size_t i = 0; i < errors.size(); ++i) {
        const setting::TargetError& error = errors[i];
        if (i < listErrors.size()) {
            add("PELRIN_DISCOVERY_ADDRS: '" + error.entry + "': " + error.reason);
        } else if (error.entry == file) {
            unreadable = true;
            add("the search file " + error.reason);
        } else {
            add("the search file " + file + ": '" + error.entry + "': " + error.reason);
        }
    }
    if (lines.empty()) {
        return true;
    }
    *status = unreadable ? Failed(call, lines + "; nothing was sent")
                         : Refused(call, lines + "; nothing was sent");
    return false;
}
