#pragma once

#include <string>
#include <vector>

// The configuration the device calls read from outside the program: PELRIN_DEVICE_PORT,
// PELRIN_DISCOVERY_ADDRS and the search file. The library skips a wrong entry with a
// trace line only; the front ends name each one with its reason instead.
namespace devconfig {

struct Problem
{
    enum class Kind
    {
        DevicePort,     // PELRIN_DEVICE_PORT is no port: every device call fails
        DiscoveryList,  // an entry of PELRIN_DISCOVERY_ADDRS, or a list without any
        SearchFile,     // an entry of the search file
        SearchFileRead, // the search file is there but cannot be read
    };
    Kind kind;
    std::string subject; // the value or entry, or the file
    std::string reason;  // the parser's own words
};

// Every problem of the configuration as it stands, in the order above.
[[nodiscard]] std::vector<Problem> Problems();

// "PELRIN_DEVICE_PORT='abc': not a port number 1 to 65535", ...
[[nodiscard]] std::string ProblemText(const Problem& problem);

} // namespace devconfig
