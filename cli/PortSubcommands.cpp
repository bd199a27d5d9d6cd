#include "cli/DataDirectory.h"
#include "cli/JsonText.h"
#include "cli/PortBridgeState.h"
#include "cli/StoredPorts.h"
#include "cli/Subcommand.h"
#include "cli/TextTable.h"
#include "core/GbkText.h"
#include "core/PortNumber.h"
#include "devices/AddressText.h"
#include "platform/vspd/vspdport.h"
#include "protocols/locks/DataDirectoryLock.h"
#include "vports/BridgeFigures.h"
#include "vports/HostAddress.h"
#include "vports/PortChanges.h"
#include "vports/PortTable.h"
#include "vports/VComFile.h"
#include "vports/VirtualPairDriver.h"

#include <array>
#include <cstdio>
#include <optional>
#include <sys/stat.h>

namespace {

// The link's figures as the bridge's supervisor keeps them; null when no supervisor of
// pelrinctl runs the port's bridge.
std::string LinkJson(const std::optional<LinkFigures>& link)
{
    if (!link) {
        return "null";
    }
    return "{\"state\": " + json::Quote(link->state) + ", \"peer\": " + json::Quote(link->peer) +
           ", \"up\": " + (link->Up() ? "true" : "false") +
           ", \"sent-bytes\": " + std::to_string(link->sentBytes) +
           ", \"received-bytes\": " + std::to_string(link->receivedBytes) +
           ", \"reconnects\": " + std::to_string(link->reconnects) +
           ", \"restarts\": " + std::to_string(link->restarts) +
           ", \"last-change\": " + std::to_string(link->lastChange) +
           ", \"rfc2217-agreed\": " + (link->rfc2217Agreed ? "true" : "false") + "}";
}

std::string FieldText(const char* field, std::size_t width)
{
    // The table's fields are GBK in fixed-size arrays, so the width goes along to bound the read,
    // and the text is converted before it reaches the terminal.
    return gbk::ToUtf8(gbk::FieldText(field, width));
}

// The port list's mode column.
std::string ModeText(const VirtualPortEntry& entry)
{
    // Any mode other than TcpClient reads as a server.
    return entry.mode == TcpClient ? "TCP client" : "TCP server";
}

// The pid of the window that holds the data directory, 0 when none does.
pid_t WindowOf(const std::string& dataDir)
{
    // Another program may hold the directory too; its pid would make BridgeOfPort take that
    // program's child for the window's bridge, so it counts as no window.
    const auto holder = DataDirectoryLockHolder(dataDir);
    return holder && holder->program == WindowProgram ? holder->pid : 0;
}

// The table's bridge column: "stopped", "window 4711", "service 4711", ...
std::string BridgeText(const PortBridgeState& bridge)
{
    // A running bridge whose pid is not yet known has pid 0 and shows the bare word: "service",
    // not "service 0".
    return bridge.pid > 0 ? std::string(bridge.Word()) + " " + std::to_string(bridge.pid)
                          : bridge.Word();
}

// A port field as a JSON number, or null for a text that holds none.
std::string PortNumberJson(const std::string& text)
{
    std::uint16_t number = 0;
    return ParsePortNumber(text, &number) ? std::to_string(number) : "null";
}

int Ports(const Invocation& call)
{
    if (!call.operands.empty()) {
        return Misused(call, "unexpected operand '" + call.operands.front() + "'");
    }
    if (int status = ExitSuccess; !CheckDataDirectory(call, &status)) {
        return status;
    }
    // Every record, also those whose pair is gone (the window leaves them out at its start).
    PortTable table;
    if (!LoadStoredPorts(call, call.dataDir, table)) {
        return ExitFailure;
    }
    const bool listed = ListBusPorts();
    if (!listed) {
        std::fprintf(stderr, "%s: the pair driver does not answer; pair states are unknown\n",
                     call.name.c_str());
    }
    const pid_t window = WindowOf(call.dataDir);
    struct Row
    {
        std::string name, localIp, localPort, remoteIp, remotePort, mode, pair;
        PortBridgeState bridge;
        std::optional<LinkFigures> link;
    };
    std::vector<Row> rows;
    for (const VirtualPortEntry* e = table.Head(); e; e = e->next) {
        const std::string name(gbk::FieldText(e->portName, sizeof e->portName));
        rows.push_back({FieldText(e->portName, sizeof e->portName),
                        FieldText(e->localAddress, sizeof e->localAddress),
                        FieldText(e->localPortText, sizeof e->localPortText),
                        FieldText(e->remoteAddress, sizeof e->remoteAddress),
                        FieldText(e->remotePortText, sizeof e->remotePortText), ModeText(*e),
                        !listed               ? "unknown"
                        : IsBusPortName(name) ? "exists"
                                              : "missing",
                        BridgeOfPort(name, window), std::nullopt});
        // The figures its supervisor left, when they are those of the bridge running now.
        Row& row = rows.back();
        if (row.bridge.pid != 0) {
            row.link = ReadLinkFigures(row.name);
            if (row.link && row.link->bridgePid != row.bridge.pid) {
                row.link.reset();
            }
        }
    }
    if (call.json) {
        std::string text = "{\n  \"ports\": [";
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const Row& row = rows[i];
            text +=
                std::string(i == 0 ? "\n" : ",\n") + "    {\"number\": " + std::to_string(i + 1) +
                ", \"name\": " + json::Quote(row.name) +
                ", \"local-ip\": " + json::Quote(row.localIp) +
                ", \"local-port\": " + PortNumberJson(row.localPort) +
                ", \"remote-ip\": " + json::Quote(row.remoteIp) +
                ", \"remote-port\": " + PortNumberJson(row.remotePort) +
                ", \"mode\": " + json::Quote(row.mode) + ", \"pair\": " + json::Quote(row.pair) +
                ", \"bridge\": " + json::Quote(row.bridge.Word()) +
                ", \"bridge-pid\": " + std::to_string(row.bridge.pid) +
                ", \"bridge-service\": " + json::Quote(row.bridge.service) +
                ", \"link\": " + LinkJson(row.link) + "}";
        }
        text += rows.empty() ? "]\n}\n" : "\n  ]\n}\n";
        std::fputs(text.c_str(), stdout);
        return ExitSuccess;
    }
    TextTable list({"NO.", "PORT", "LOCAL-IP", "LOCAL-PORT", "REMOTE-IP", "REMOTE-PORT", "MODE",
                    "PAIR", "BRIDGE"});
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Row& row = rows[i];
        list.AddRow({std::to_string(i + 1), row.name, row.localIp, row.localPort, row.remoteIp,
                     row.remotePort, row.mode, row.pair, BridgeText(row.bridge)});
    }
    std::fputs(list.Text().c_str(), stdout);
    return ExitSuccess;
}

// The port table as the window has it: the records whose pair the driver knows.
bool LoadTable(const Invocation& call, PortTable& table, int* status)
{
    // *status is written only on failure, so a caller that starts it at ExitSuccess can chain this
    // call after others with ||.
    if (!ReportLoad(call, PortTableFileName,
                    LoadPortTable(table, DataFile(call.dataDir, PortTableFileName)))) {
        *status = ExitFailure;
        return false;
    }
    return true;
}

// Turns a fault of CheckNewPort into words about the command's own options. The switch has no
// default, so a compiler that warns about unhandled enumerators will point out a newly added
// fault.
std::string FaultText(NewPortFault fault)
{
    switch (fault) {
    case NewPortFault::None:
        break;
    case NewPortFault::PortTextEmpty:
        return "--port needs a TCP port";
    case NewPortFault::RemoteAddressBlank:
        return "--host 0.0.0.0 is no address to connect to";
    case NewPortFault::InvalidName:
        return "a port name is 3 to 9 letters or digits";
    case NewPortFault::PortTextTooLong:
    case NewPortFault::PortTextNotDecimal:
        return "--port takes a number of at most 5 digits";
    }
    return {};
}

// The port the command line asks for, checked as the add-port dialog checks its fields;
// and, since no one sees a script's typo before the bridge fails on it, a TCP port
// from 1 to 65535.
bool ParseNewPort(const Invocation& call, NewPort* port, int* status)
{
    if (call.operands.size() != 1) {
        *status = Misused(call, "give one port NAME");
        return false;
    }
    if (call.host.empty() && !call.server) {
        *status = Misused(call, "give --host H for a port that connects, or --server");
        return false;
    }
    std::uint32_t address = 0;
    if (!call.host.empty() && !fields::ParseStrictAddress(call.host, &address)) {
        *status = Misused(call, "--host takes an IPv4 address of four numbers 0 to 255, not '" +
                                    call.host + "'");
        return false;
    }
    if (call.server && call.host.empty() && !FirstHostAddress(address)) {
        *status = Failed(call, "the host's own address cannot be found; give it with --host");
        return false;
    }
    port->name = gbk::FromUtf8(call.operands[0]);
    port->mode = call.server ? TcpServer : TcpClient;
    port->address = fields::FormatAddress(address);
    port->portText = call.portText;
    port->options.lowLatency = call.lowLatency;
    if (const NewPortFault fault = CheckNewPort(*port); fault != NewPortFault::None) {
        *status = Misused(call, FaultText(fault));
        return false;
    }
    if (std::uint16_t number = 0; !ParsePortNumber(call.portText, &number)) {
        *status = Misused(call, "--port takes a TCP port from 1 to 65535, not " + call.portText);
        return false;
    }
    return true;
}

int PortAdd(const Invocation& call)
{
    NewPort port;
    int status = ExitSuccess;
    if (!ParseNewPort(call, &port, &status)) {
        return status;
    }
    std::string error;
    if (!MakeDataDirectory(call.dataDir, &error)) {
        return Failed(call, error);
    }
    DataDirectoryLock lock;
    PortTable table;
    if (!LockDataDirectory(call, "change its ports there", lock, &status) ||
        !LoadTable(call, table, &status)) {
        return status;
    }
    const std::string& name = call.operands[0];
    if (!ListBusPorts()) {
        return Failed(call, "the pair driver does not answer; is vspbusd installed (vsbsetup)?");
    }
    if (IsBusPortName(port.name)) {
        return Failed(call, name + " is in use already; nothing was changed");
    }
    const std::string path = DataFile(call.dataDir, PortTableFileName);
    switch (AddVirtualPort(table, port, path, &error)) {
    case PortAddition::PairRefused:
        return Failed(call, "the pair driver did not create " + name + " and " +
                                peerName(port.name) + "; nothing was changed");
    case PortAddition::SaveFailed:
        return Failed(call, name + " was created, but the port table was not saved: " + error);
    case PortAddition::Added:
        break;
    }
    if (call.json) {
        std::printf(
            "{\"name\": %s, \"mode\": %s, \"host\": %s, \"port\": %s, \"low-latency\": %s}\n",
            json::Quote(name).c_str(),
            json::Quote(port.mode == TcpClient ? "client" : "server").c_str(),
            json::Quote(port.address).c_str(), PortNumberJson(port.portText).c_str(),
            port.options.lowLatency ? "true" : "false");
        return ExitSuccess;
    }
    // A server's bridge listens on every address; the local one is only shown.
    const char* lowLatency = port.options.lowLatency ? ", low latency" : "";
    if (port.mode == TcpClient) {
        std::printf("%s: added, TCP client of %s:%s%s\n", name.c_str(), port.address.c_str(),
                    port.portText.c_str(), lowLatency);
    } else {
        std::printf("%s: added, TCP server on port %s (local address %s)%s\n", name.c_str(),
                    port.portText.c_str(), port.address.c_str(), lowLatency);
    }
    return ExitSuccess;
}

int PortDelete(const Invocation& call)
{
    if (call.operands.size() != 1) {
        return Misused(call, "give one port NAME");
    }
    const std::string& name = call.operands[0];
    if (!VspdIsValidPortName(name.data(), name.size())) {
        return Misused(call, "'" + name + "' is not a port name (3 to 9 letters and digits)");
    }
    struct stat folder
    {
    };
    if (stat(call.dataDir.c_str(), &folder) != 0 || !S_ISDIR(folder.st_mode)) {
        return Failed(call, "no port " + name + ": there is no data directory " + call.dataDir);
    }
    DataDirectoryLock lock;
    PortTable table;
    int status = ExitSuccess;
    if (!LockDataDirectory(call, "change its ports there", lock, &status) ||
        !LoadTable(call, table, &status)) {
        return status;
    }
    const std::string gbkName = gbk::FromUtf8(name);
    if (!table.FindPortEntry(gbkName)) {
        return Failed(call, "no port " + name + " in the port table of " + call.dataDir);
    }
    // Ending a bridge that another program runs is that program's business: a service
    // would only start it again on a port that is gone.
    if (const PortBridgeState bridge = BridgeOfPort(gbkName, WindowOf(call.dataDir));
        bridge.Running()) {
        const std::string runner =
            bridge.runner == PortBridgeState::Runner::Service
                ? bridge.service + "; stop it with 'pelrinctl service disable " + name + "'"
                : "process " + std::to_string(bridge.pid) + "; stop it first";
        return Failed(call,
                      "the bridge of " + name + " runs in " + runner + "; nothing was changed");
    }
    std::string error;
    switch (DeleteVirtualPort(table, gbkName, DataFile(call.dataDir, PortTableFileName), &error)) {
    case PortDeletion::PairKept:
        return Failed(call, name + " is open in an application, or the pair driver kept it; "
                                   "nothing was changed");
    case PortDeletion::SaveFailed:
        return Failed(call, name + " was deleted, but the port table was not saved: " + error);
    case PortDeletion::Deleted:
        break;
    }
    if (call.json) {
        std::printf("{\"name\": %s, \"deleted\": true}\n", json::Quote(name).c_str());
    } else {
        std::printf("%s: deleted\n", name.c_str());
    }
    return ExitSuccess;
}

const std::array Subcommands{
    Subcommand{
        "ports",
        "Usage: pelrinctl ports [--json] [--data-dir DIR]\n"
        "Lists the virtual ports of the port table (VCom.inf of the data directory,\n"
        "default $XDG_DATA_HOME/pelrin) as the window's port list shows them, with\n"
        "the state of each port's pair in the pair driver (exists, missing) and of its\n"
        "bridge (stopped, or run by the window, the port's service or another program).\n"
        "  --json  print {\"ports\": [{\"number\", \"name\", \"local-ip\", \"local-port\",\n"
        "          \"remote-ip\", \"remote-port\", \"mode\", \"pair\", \"bridge\",\n"
        "          \"bridge-pid\", \"bridge-service\", \"link\"}, ...]}; \"link\" holds the\n"
        "          figures of a bridge that 'bridge run' or its service runs, else null\n",
        JsonOption | DataDirOption, Ports},
    Subcommand{"port add",
               "Usage: pelrinctl port add NAME --host H --port P [--low-latency] [--data-dir DIR]\n"
               "       pelrinctl port add NAME --server --port P [--host H] [--low-latency]\n"
               "                              [--data-dir DIR]\n"
               "Creates the virtual port NAME (COM5: 3 to 9 letters or digits) and its pair,\n"
               "and stores it in the port table as the window's add-port dialog does. Its\n"
               "bridge connects to H:P (TCP client) or, with --server, listens on P (TCP\n"
               "server; H is the local address the port list shows, the host's own by\n"
               "default). Refused while a window uses the data directory.\n"
               "  --low-latency  its bridge keeps polling for a moment after each event\n"
               "                 (com2tcp --low-latency): quicker answers to request and\n"
               "                 response traffic for more CPU while it flows\n"
               "  --json  print {\"name\", \"mode\", \"host\", \"port\", \"low-latency\"}\n",
               JsonOption | HostOption | PortOption | ServerOption | LowLatencyOption |
                   DataDirOption,
               PortAdd},
    Subcommand{"port delete",
               "Usage: pelrinctl port delete NAME [--data-dir DIR]\n"
               "Deletes the virtual port NAME, its pair and its record in the port table, as\n"
               "the window's port list does. Refused while an application has the port open,\n"
               "while its bridge runs, and while a window uses the data directory.\n"
               "  --json  print {\"name\", \"deleted\": true}\n",
               JsonOption | DataDirOption, PortDelete},
};

} // namespace

std::span<const Subcommand> PortSubcommands()
{
    // The span only points into the array, which lives as long as the program, so callers may keep
    // it.
    return Subcommands;
}
