/*
 * Turns the command line into a BridgeOptions. cmdline::Parse handles argv and hands options to a
 * callback that writes straight into the result, while the operands come back in a vector and are
 * judged by their number: two mean server mode, three mean client mode. The first problem found
 * ends the parse with a message, so after false the options may be half filled and are not to be
 * used.
 */
#include "platform/com2tcp/BridgeOptions.h"

#include "core/CommandLine.h"
#include "core/ErrorText.h"

#include <charconv>
#include <string_view>
#include <vector>

namespace {

// Accepts plain decimal digits only: from_chars takes no leading space or sign here, and last must
// reach the end, so "80x" fails at the x. "70000" fits an unsigned and is caught by the 65535 test
// before the cast could cut it down. port stays untouched on failure.
bool ParsePort(std::string_view text, bool allowZero, std::uint16_t& port)
{
    unsigned value = 0;
    const auto* end = text.data() + text.size();
    const auto [last, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || ec != std::errc() || last != end || value > 65535 ||
        (value == 0 && !allowZero)) {
        return false;
    }
    port = static_cast<std::uint16_t>(value);
    return true;
}

// A signed parse, so "-1" is read and then refused by the range test: -1 in reportFd means that no
// descriptor was given.
bool ParseDescriptor(std::string_view text, int& fd)
{
    int value = -1;
    const auto* end = text.data() + text.size();
    const auto [last, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || ec != std::errc() || last != end || value < 0) {
        return false;
    }
    fd = value;
    return true;
}

enum OptionKey : int
{
    TelnetKey = 1,
    NoRfc2217Key,
    ReportFdKey,
    NoDirectKey,
    LowLatencyKey,
};

constexpr option Options[] = {
    {"telnet", no_argument, nullptr, TelnetKey},
    {"no-rfc2217", no_argument, nullptr, NoRfc2217Key},
    {"report-fd", required_argument, nullptr, ReportFdKey},
    {"no-direct", no_argument, nullptr, NoDirectKey},
    {"low-latency", no_argument, nullptr, LowLatencyKey},
};

} // namespace

bool BridgeOptions::Parse(int argc, const char* const* argv, BridgeOptions& options,
                          std::string* error)
{
    // A reused object must not carry over earlier values, as the callback only combines with what
    // is already there.
    options = BridgeOptions{};
    std::vector<std::string> operands;
    const auto take = [&](int key, const char* value, std::string* problem) {
        if (key == ReportFdKey && !ParseDescriptor(value, options.reportFd)) {
            return Fail(problem, "invalid report descriptor '" + std::string(value) + "'");
        }
        // Each of these lines changes its field only for its own key. For NoDirectKey, direct
        // becomes true && false and the others keep their values, so the order and repetition of
        // options do not matter.
        options.telnet = options.telnet || key == TelnetKey;
        options.rfc2217 = options.rfc2217 && key != NoRfc2217Key;
        options.direct = options.direct && key != NoDirectKey;
        options.lowLatency = options.lowLatency || key == LowLatencyKey;
        return true;
    };
    // Help and version return true before the operands are checked, so --help works without a
    // device path. A caller has to look at both flags before it uses devicePath or port.
    switch (cmdline::Parse(argc, argv, Options, take, operands, error)) {
    case cmdline::Outcome::Help:
        options.help = true;
        return true;
    case cmdline::Outcome::Version:
        options.version = true;
        return true;
    case cmdline::Outcome::Error:
        return false;
    case cmdline::Outcome::Run:
        break;
    }
    if (operands.size() < 2) {
        return Fail(error, "missing arguments: a device path and a port are needed");
    }
    if (operands.size() > 3) {
        return Fail(error, "too many arguments");
    }
    if (operands[0].empty()) {
        return Fail(error, "the device path is empty");
    }
    options.devicePath = operands[0];
    // The operands are path and port, or path, host and port; the port is last in both forms.
    const bool server = operands.size() == 2;
    if (!server) {
        // ServerMode() looks only at whether host is empty, so an empty host let through here
        // would turn a client into a server.
        if (operands[1].empty()) {
            return Fail(error, "the host is empty");
        }
        options.host = operands[1];
    }
    // server doubles as allowZero: a listener may ask for port 0, but there is no port 0 to
    // connect to.
    if (!ParsePort(operands.back(), server, options.port)) {
        return Fail(error, "invalid port '" + std::string(operands.back()) +
                               (server ? "' (0 to 65535)" : "' (1 to 65535)"));
    }
    return true;
}

// Returns a static string that nobody has to free. The option names and defaults repeat those of
// Options and BridgeOptions, so a change there needs one here.
const char* BridgeOptions::Usage()
{
    return "Usage: com2tcp [--telnet [--no-rfc2217]] [--report-fd N] [--no-direct] "
           "[--low-latency] <device path> [<host>] <port>\n"
           "Bridges a serial device to TCP.\n"
           "  with <host>     connect to <host>:<port>, reconnecting whenever the\n"
           "                  connection is down\n"
           "  without <host>  listen on <port> of all addresses and serve one\n"
           "                  connection at a time (0: any free port)\n"
           "Options:\n"
           "  --telnet        speak the telnet protocol (RFC 854) on the connection and\n"
           "                  offer the peer the device's line settings (RFC 2217)\n"
           "  --no-rfc2217    with --telnet: do not offer the line settings\n"
           "  --report-fd N   write the link reports to descriptor N (default: standard\n"
           "                  output, unless it is a terminal)\n"
           "  --no-direct     on a virtual pair's end, relay through the pair daemon\n"
           "                  instead of taking the application's end\n"
           "  --low-latency   after each event keep polling for 0.2 ms before sleeping:\n"
           "                  quicker answers for request/response traffic, more CPU\n"
           "                  while it flows (none while the port is idle)\n"
           "  --help          show this text\n"
           "  --version       show the version\n";
}
