/*
 * Turns the emulator's command line into a filled ConvsimOptions or an error text. ParseOptions
 * hands the Options table and a callback to cmdline::Parse, and each option passed to the callback
 * goes through Apply, which checks the value and stores it. Rules that need the whole line, such
 * as the required count and the range of the device addresses, are checked after that. The
 * protocol port is settled last, when --port was absent. The options are fit for use only when the
 * outcome is Run.
 */
#include "platform/convsim/ConvsimOptions.h"

#include "core/ErrorText.h"

#include "protocols/device/DeviceProtocol.h"
#include "protocols/device/Ipv4Text.h"
#include "protocols/device/ProtocolPort.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace convsim {

namespace {

// Takes digits only, so a sign, a space or an empty text is refused although strtol would let some
// of them pass. *value is written only on success, so a default held there survives a bad text.
bool ParseInt(const std::string& text, int low, int high, int* value)
{
    // Nine digits at most: 999999999 fits an int, so strtol cannot overflow and the cast below
    // loses nothing. Leading zeros count too, so 0000000001 is refused.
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

// Takes digits and dots only, which keeps out the signs, exponents, hex numbers, inf and nan that
// strtod accepts. *value is written only on success.
bool ParseFraction(const std::string& text, double* value)
{
    if (text.empty() || text.find_first_not_of("0123456789.") != std::string::npos) {
        return false;
    }
    char* end = nullptr;
    // strtod sets errno on a range error but does not clear it on success, so a value left from an
    // earlier call would look like a failure.
    errno = 0;
    const double parsed = std::strtod(text.c_str(), &end);
    // The end check catches what the character check lets through: 1.2.3 stops at the second dot,
    // and a lone dot converts nothing. Both .5 and 1. pass.
    if (errno != 0 || *end != '\0' || !std::isfinite(parsed) || parsed < 0.0 || parsed > 1.0) {
        return false;
    }
    *value = parsed;
    return true;
}

// Ties each row of Options to its case in Apply. A new option needs a key here, a row there and a
// case.
enum OptionKey : int
{
    CountKey = 1,
    FirstIpKey,
    StateDirKey,
    LossKey,
    HttpPortKey,
    PortKey,
    LocalPortKey,
    ResetMsKey,
    PasswordKey,
};

constexpr option Options[] = {
    {"count", required_argument, nullptr, CountKey},
    {"first-ip", required_argument, nullptr, FirstIpKey},
    {"state-dir", required_argument, nullptr, StateDirKey},
    {"loss", required_argument, nullptr, LossKey},
    {"http-port", required_argument, nullptr, HttpPortKey},
    {"port", required_argument, nullptr, PortKey},
    {"local-port", required_argument, nullptr, LocalPortKey},
    {"reset-ms", required_argument, nullptr, ResetMsKey},
    {"password", required_argument, nullptr, PasswordKey},
};

bool Apply(int key, const std::string& value, ConvsimOptions* options, std::string* error)
{
    int number = 0;
    switch (key) {
    case CountKey:
        if (!ParseInt(value, 1, MaxDevices, &options->count)) {
            return Fail(error, "--count takes a number 1 to " + std::to_string(MaxDevices));
        }
        return true;
    case FirstIpKey:
        // The address is parsed straight into the options, ahead of the loopback check, so a
        // refused address may already be stored there.
        if (!netaddr::ParseIpv4(value, &options->firstIp) ||
            !netaddr::IsLoopback(options->firstIp)) {
            return Fail(error, "--first-ip takes an IPv4 address in 127.0.0.0/8");
        }
        return true;
    case StateDirKey:
        // An empty stateDir means memory only, so an empty argument is refused instead of silently
        // turning storage off.
        if (value.empty()) {
            return Fail(error, "--state-dir takes a directory");
        }
        options->stateDir = value;
        return true;
    case LossKey:
        if (!ParseFraction(value, &options->loss)) {
            return Fail(error, "--loss takes a fraction 0 to 1");
        }
        return true;
    case HttpPortKey:
        // Zero is refused because httpPort 0 stands for no status page; leaving the option out
        // gives that.
        if (!devproto::ParsePort(value, &options->httpPort)) {
            return Fail(error, "--http-port takes a port number 1 to 65535");
        }
        return true;
    case PortKey:
    case LocalPortKey:
        // Zero is allowed for both ports and asks for a free one. The range makes the cast to 16
        // bits exact.
        if (!ParseInt(value, 0, 65535, &number)) {
            return Fail(error, std::string(key == PortKey ? "--port" : "--local-port") +
                                   " takes a port number 0 to 65535");
        }
        (key == PortKey ? options->port : options->localPort) = static_cast<std::uint16_t>(number);
        return true;
    case ResetMsKey:
        if (!ParseInt(value, 0, 600000, &options->resetMs)) {
            return Fail(error, "--reset-ms takes milliseconds 0 to 600000");
        }
        return true;
    case PasswordKey:
        // The limit counts bytes, not characters. An empty password passes.
        if (value.size() > devproto::PasswordMaxText) {
            return Fail(error, "--password takes at most 16 bytes");
        }
        options->password = value;
        return true;
    default:
        return Fail(error, "unknown option");
    }
}

} // namespace

cmdline::Outcome ParseOptions(int argc, char** argv, ConvsimOptions* options, std::string* error)
{
    // --port 0 is a valid choice and equals the default of options->port, so the value alone
    // cannot tell whether the option was given.
    bool portGiven = false;
    std::vector<std::string> operands;
    const cmdline::Outcome outcome = cmdline::Parse(
        argc, argv, Options,
        [&](int key, const char* value, std::string* why) {
            portGiven = portGiven || key == PortKey;
            return Apply(key, value, options, why);
        },
        operands, error);
    if (outcome != cmdline::Outcome::Run) {
        return outcome;
    }
    if (!operands.empty()) {
        Fail(error, "unexpected " + operands.front());
        return cmdline::Outcome::Error;
    }
    // Zero can only be the untouched default, since Apply takes no count below 1.
    if (options->count == 0) {
        Fail(error, "--count is required");
        return cmdline::Outcome::Error;
    }
    if (std::uint64_t{options->firstIp} + static_cast<std::uint64_t>(options->count) - 1 >=
        0x7FFFFFFFu) {
        Fail(error, "the devices' addresses would leave 127.0.0.0/8 (or reach its broadcast)");
        return cmdline::Outcome::Error;
    }
    // ProtocolPort is not called when --port was given, so the environment cannot make such a
    // command line fail.
    if (!portGiven && !devproto::ProtocolPort(&options->port, error)) {
        return cmdline::Outcome::Error;
    }
    return cmdline::Outcome::Run;
}

// The limits and defaults are written out by hand here: a change to MaxDevices, to a default in
// ConvsimOptions or to a range in Apply needs the same change in this text.
std::string UsageText()
{
    return "Usage: convsim --count N [options]\n"
           "Emulates N serial device servers (RQN-2000) on loopback addresses. They answer\n"
           "the device protocol of libpelrin-setting and run the working mode of their\n"
           "settings (TCP server, TCP client or UDP) with a serial line that echoes.\n"
           "\n"
           "  --count N            number of devices, 1 to 10000 (required)\n"
           "  --first-ip A         address of the first device, in 127.0.0.0/8; the\n"
           "                       others follow it (default 127.0.1.1)\n"
           "  --port P             the protocol's UDP port (default $PELRIN_DEVICE_PORT,\n"
           "                       else 48613; 0: a free one, named in the ready line)\n"
           "  --state-dir DIR      keep each device's settings and password in DIR and\n"
           "                       load them from there at start (default: memory only)\n"
           "  --loss F             drop this fraction (0 to 1) of protocol datagrams, both\n"
           "                       ways, each device on its own\n"
           "  --http-port P        serve each device's status page on port P of its address\n"
           "  --local-port P       factory local port of the devices (default 4001; 0: each\n"
           "                       takes a free port and records it in its settings)\n"
           "  --reset-ms MS        how long a device stays silent when it restarts\n"
           "                       (default 2000)\n"
           "  --password TEXT      factory login password, at most 16 bytes (default admin)\n"
           "  --help               show this text\n"
           "  --version            show the version\n"
           "\n"
           "When every socket is bound, one line starting with \"convsim: ready\" and ending\n"
           "with \"protocol port P\" goes to standard output. SIGTERM or SIGINT stops it.\n"
           "Exit codes: 0 stopped, 1 failed, 2 bad arguments.\n";
}

} // namespace convsim
