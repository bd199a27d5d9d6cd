#include "platform/convsim/ConvsimOptions.h"

#include "platform/setting/protocol/DeviceProtocol.h"
#include "platform/setting/protocol/Ipv4Text.h"
#include "platform/setting/protocol/ProtocolPort.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace convsim {

namespace {

bool ParseInt(const std::string& text, int low, int high, int* value)
{
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos ||
        text.size() > 9) {
        return false;
    }
    const long parsed = std::strtol(text.c_str(), nullptr, 10);
    if (parsed < low || parsed > high) {
        return false;
    }
    *value = static_cast<int>(parsed);
    return true;
}

bool ParseFraction(const std::string& text, double* value)
{
    if (text.empty() || text.find_first_not_of("0123456789.") != std::string::npos) {
        return false;
    }
    char* end = nullptr;
    errno = 0;
    const double parsed = std::strtod(text.c_str(), &end);
    if (errno != 0 || *end != '\0' || !std::isfinite(parsed) || parsed < 0.0 || parsed > 1.0) {
        return false;
    }
    *value = parsed;
    return true;
}

bool Bad(std::string* error, const std::string& what)
{
    *error = what;
    return false;
}

bool Apply(const std::string& name, const std::string& value, ConvsimOptions* options,
           std::string* error)
{
    int number = 0;
    if (name == "--count") {
        if (!ParseInt(value, 1, MaxDevices, &options->count)) {
            return Bad(error, "--count takes a number 1 to " + std::to_string(MaxDevices));
        }
    } else if (name == "--first-ip") {
        if (!netaddr::ParseIpv4(value, &options->firstIp) ||
            !netaddr::IsLoopback(options->firstIp)) {
            return Bad(error, "--first-ip takes an IPv4 address in 127.0.0.0/8");
        }
    } else if (name == "--state-dir") {
        if (value.empty()) {
            return Bad(error, "--state-dir takes a directory");
        }
        options->stateDir = value;
    } else if (name == "--loss") {
        if (!ParseFraction(value, &options->loss)) {
            return Bad(error, "--loss takes a fraction 0 to 1");
        }
    } else if (name == "--http-port" || name == "--port") {
        std::uint16_t port = 0;
        if (!devproto::ParsePort(value, &port)) {
            return Bad(error, name + " takes a port number 1 to 65535");
        }
        (name == "--port" ? options->port : options->httpPort) = port;
    } else if (name == "--local-port") {
        if (!ParseInt(value, 0, 65535, &number)) {
            return Bad(error, "--local-port takes a port number 0 to 65535");
        }
        options->localPort = static_cast<std::uint16_t>(number);
    } else if (name == "--reset-ms") {
        if (!ParseInt(value, 0, 600000, &options->resetMs)) {
            return Bad(error, "--reset-ms takes milliseconds 0 to 600000");
        }
    } else if (name == "--password") {
        if (value.size() > devproto::PasswordMaxText) {
            return Bad(error, "--password takes at most 16 bytes");
        }
        options->password = value;
    } else {
        return Bad(error, "unknown option " + name);
    }
    return true;
}

} // namespace

ParseOutcome ParseOptions(int argc, char** argv, ConvsimOptions* options, std::string* error)
{
    bool portGiven = false;
    for (int i = 1; i < argc; ++i) {
        std::string name = argv[i];
        if (name == "--help" || name == "-h") {
            return ParseOutcome::Help;
        }
        std::string value;
        const auto equals = name.find('=');
        if (name.rfind("--", 0) == 0 && equals != std::string::npos) {
            value = name.substr(equals + 1);
            name.resize(equals);
        } else if (i + 1 < argc) {
            value = argv[++i];
        } else {
            *error = name.rfind("--", 0) == 0 ? name + " needs a value" : "unexpected " + name;
            return ParseOutcome::Error;
        }
        if (!Apply(name, value, options, error)) {
            return ParseOutcome::Error;
        }
        portGiven = portGiven || name == "--port";
    }
    if (options->count == 0) {
        *error = "--count is required";
        return ParseOutcome::Error;
    }
    if (std::uint64_t{options->firstIp} + static_cast<std::uint64_t>(options->count) - 1 >=
        0x7FFFFFFFu) {
        *error = "the devices' addresses would leave 127.0.0.0/8 (or reach its broadcast)";
        return ParseOutcome::Error;
    }
    if (!portGiven && !devproto::ProtocolPort(&options->port, error)) {
        return ParseOutcome::Error;
    }
    return ParseOutcome::Run;
}

std::string UsageText()
{
    return "Usage: convsim --count N [options]\n"
           "Emulates N serial device servers (RQN-2000) on loopback addresses. They answer\n"
           "the device protocol of libsetting and run the working mode of their settings\n"
           "(TCP server, TCP client or UDP) with a serial line that echoes.\n"
           "\n"
           "  --count N            number of devices, 1 to 10000 (required)\n"
           "  --first-ip A         address of the first device, in 127.0.0.0/8; the\n"
           "                       others follow it (default 127.0.1.1)\n"
           "  --port P             the protocol's UDP port (default $PELRIN_DEVICE_PORT,\n"
           "                       else 48613)\n"
           "  --state-dir DIR      keep each device's settings and password in DIR and\n"
           "                       load them from there at start (default: memory only)\n"
           "  --loss F             drop this fraction (0 to 1) of protocol datagrams, both\n"
           "                       ways\n"
           "  --http-port P        serve each device's status page on port P of its address\n"
           "  --local-port P       factory local port of the devices (default 4001; 0: each\n"
           "                       takes a free port and records it in its settings)\n"
           "  --reset-ms MS        how long a device stays silent when it restarts\n"
           "                       (default 2000)\n"
           "  --password TEXT      factory login password, at most 16 bytes (default admin)\n"
           "  --help               show this text\n"
           "\n"
           "When every socket is bound, one line starting with \"convsim: ready\" goes to\n"
           "standard output. SIGTERM or SIGINT stops it. Exit codes: 0 stopped, 1 failed,\n"
           "2 bad arguments.\n";
}

} // namespace convsim
