#include "devices/DeviceConfiguration.h"

#include "core/PortNumber.h"
#include "platform/setting/DiscoveryTargets.h"

#include <cstdlib>

namespace devconfig {

std::vector<Problem> Problems()
{
    std::vector<Problem> problems;
    const char* port = std::getenv("PELRIN_DEVICE_PORT");
    std::uint16_t number = 0;
    if (port && *port && !ParsePortNumber(port, &number)) {
        problems.push_back({Problem::Kind::DevicePort, port, "not a port number 1 to 65535"});
    }
    // The library reads the variable first, then the search file: the errors come in
    // that order, so those past the variable's own are the file's.
    const char* list = std::getenv("PELRIN_DISCOVERY_ADDRS");
    std::vector<setting::TargetError> listErrors;
    if (list && *list) {
        setting::SearchTargets listed;
        setting::ParseTargets(list, &listed, &listErrors);
        if (listErrors.empty() && listed.Empty()) {
            problems.push_back({Problem::Kind::DiscoveryList, list, "names no address"});
        }
    }
    std::vector<setting::TargetError> errors;
    static_cast<void>(setting::DiscoveryTargets(&errors));
    const std::string file = setting::SearchFilePath();
    for (std::size_t i = 0; i < errors.size(); ++i) {
        const Problem::Kind kind = i < listErrors.size()     ? Problem::Kind::DiscoveryList
                                   : errors[i].entry == file ? Problem::Kind::SearchFileRead
                                                             : Problem::Kind::SearchFile;
        problems.push_back({kind, errors[i].entry, errors[i].reason});
    }
    return problems;
}

std::string ProblemText(const Problem& problem)
{
    switch (problem.kind) {
    case Problem::Kind::DevicePort:
        return "PELRIN_DEVICE_PORT='" + problem.subject + "': " + problem.reason;
    case Problem::Kind::DiscoveryList:
        return "PELRIN_DISCOVERY_ADDRS: '" + problem.subject + "': " + problem.reason;
    case Problem::Kind::SearchFile:
        return "the search file " + setting::SearchFilePath() + ": '" + problem.subject +
               "': " + problem.reason;
    case Problem::Kind::SearchFileRead:
        return "the search file " + problem.reason;
    }
    return {};
}

} // namespace devconfig
