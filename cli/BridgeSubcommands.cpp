/*
 * Connects the command line to the bridge supervisor. BridgeRun goes from the operands to the
 * metrics address, then to the stored ports and each bridge's arguments, and only then hands
 * control to the supervisor. Because Add merely records a bridge and Run starts them, an error in
 * any name ends the command before a single bridge runs. Wrong usage is reported through Misused,
 * trouble with files or ports through Failed.
 */
#include "cli/BridgeServiceConfig.h"
#include "cli/BridgeSupervisor.h"
#include "cli/DataDirectory.h"
#include "cli/ServiceControl.h"
#include "cli/StoredPorts.h"
#include "cli/Subcommand.h"
#include "platform/vspd/vspdport.h"
#include "vports/BridgeOwner.h"
#include "vports/PortOptions.h"
#include "vports/PortTable.h"
#include "vports/VComFile.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace {

// Where the bridges of names serve their metrics: --metrics-listen, else what the service's
// settings file names for them; empty when nowhere. False (with *status) when the option or
// the file is wrong.
bool MetricsListen(const Invocation& call, const std::vector<std::string>& names,
                   std::string& listen, int* status)
{
    // The option wins outright: the settings file is not even read then, so a wrong line in it
    // cannot stop a run that names its address.
    listen = call.metricsListen;
    if (!listen.empty() || call.configFile.empty()) {
        return true;
    }
    BridgeServiceConfig config;
    bool unreadable = false;
    std::string error;
    if (!LoadBridgeServiceConfig(call.configFile, config, &unreadable, &error)) {
        *status = unreadable ? Failed(call, error) : Misused(call, error);
        return false;
    }
    // The port whose entry set listen last, kept for the message about a conflict.
    std::string from;
    // Ports without an entry are passed over. If COM5 and COM7 name the same address and COM6
    // none, all three share that address. The comparison is by text, so two spellings of one
    // address count as different.
    for (const std::string& name : names) {
        const auto entry = config.metricsListen.find(name);
        if (entry == config.metricsListen.end()) {
            continue;
        }
        if (!listen.empty() && entry->second != listen) {
            *status =
                Misused(call, from + " and " + name + " name different metrics addresses in " +
                                  call.configFile + "; one bridge run serves one");
            return false;
        }
        listen = entry->second;
        from = name;
    }
    return true;
}

// Returns the exit status. When bridges run, it comes back only after the supervisor's loop has
// ended.
int BridgeRun(const Invocation& call)
{
    if (call.operands.empty() || call.operands[0] != "run") {
        return Misused(call, "the one bridge command is 'run NAME...'");
    }
    if (call.operands.size() < 2) {
        return Misused(call, "give the ports whose bridges to run");
    }
    std::vector<std::string> names;
    for (std::size_t i = 1; i < call.operands.size(); ++i) {
        const std::string& name = call.operands[i];
        if (!VspdIsValidPortName(name.data(), name.size())) {
            return Misused(call, "'" + name + "' is not a port name (3 to 9 letters and digits)");
        }
        // A name given twice is kept once, at its first place; otherwise the supervisor would run
        // two bridges for one port.
        if (std::find(names.begin(), names.end(), name) == names.end()) {
            names.push_back(name);
        }
    }
    std::string listen;
    MetricsAddress metrics;
    // MetricsListen sets status on each path that returns false, and it is read only then.
    if (int status = 0; !MetricsListen(call, names, listen, &status)) {
        return status;
    }
    // The address is parsed before the port table is loaded, so a bad one is told first. metrics
    // is used further down only if listen is not empty.
    if (std::string error; !listen.empty() && !ParseMetricsAddress(listen, metrics, &error)) {
        return Misused(call, "--metrics-listen: " + error);
    }
    // The stored ports as they are: whether the pairs exist is the bridges' business, and
    // a bridge whose pair is not there yet is started again until it is.
    PortTable table;
    if (!LoadStoredPorts(call, call.dataDir, table)) {
        return ExitFailure;
    }
    const std::string path = DataFile(call.dataDir, PortTableFileName);
    BridgeSupervisor supervisor;
    int added = 0;
    // An unknown port or one without usable arguments fails the whole command, while a port that
    // is bridged elsewhere is only skipped.
    for (const std::string& name : names) {
        const VirtualPortEntry* entry = table.FindPortEntry(name);
        if (!entry) {
            return Failed(call, name + " is not a port of " + path);
        }
        std::vector<std::string> argv;
        std::string error;
        if (!PortBridgeArguments(*entry, argv, &error)) {
            return Failed(call, name + ": " + error);
        }
        // The port's options work on the argument list that PortBridgeArguments has just filled,
        // so this step must follow it and come before the list is moved into the supervisor.
        ApplyPortOptions(LoadPortOptions(path, name), argv);
        if (const auto holder = PortBridgeHolder(name)) {
            std::printf("%s: bridged already by %s; not started\n", name.c_str(),
                        DescribeHolder(*holder).c_str());
            continue;
        }
        supervisor.Add(name, std::move(argv));
        ++added;
    }
    // With COM5 held elsewhere and COM6 free, COM6 runs alone; with both held, added stays 0 and
    // the command fails instead of waiting with nothing to run.
    if (added == 0) {
        return Failed(call, "no bridge left to run");
    }
    if (!listen.empty()) {
        // Must come before Run, which looks at the address once, ahead of starting the bridges.
        supervisor.ServeMetrics(metrics);
    }
    // Into a pipe or a journal standard output is buffered, so the lines about skipped ports are
    // pushed out before Run takes over.
    std::fflush(stdout);
    std::string error;
    return supervisor.Run(&error) ? ExitSuccess : Failed(call, error);
}

// Each entry's option flags match the options its usage text describes; change the two together.
const std::array Subcommands{
    Subcommand{
        "bridge",
        "Usage: pelrinctl bridge run NAME... [--metrics-listen ADDRESS:PORT]\n"
        "                                  [--config FILE] [--data-dir DIR]\n"
        "Runs the bridges of the named ports of the port table (VCom.inf of the data\n"
        "directory, default $XDG_DATA_HOME/pelrin) in the foreground, as the window\n"
        "would start them. A bridge that ends is started again after 1 s, doubling to\n"
        "30 s. SIGTERM or Ctrl-C ends them all. A port whose bridge runs already\n"
        "elsewhere is left alone. Each bridge's events are printed behind its port.\n"
        "  --metrics-listen ADDRESS:PORT  serve the bridges' figures to Prometheus at\n"
        "        http://ADDRESS:PORT/metrics (127.0.0.1:9750, [::1]:9750; one address\n"
        "        of this host, never 0.0.0.0)\n"
        "  --config FILE  the bridge service's settings ('metrics-listen PORT ADDRESS:PORT'\n"
        "        lines); a missing file is no setting\n",
        DataDirOption | MetricsListenOption | ConfigOption, BridgeRun},
    Subcommand{"service",
               "Usage: pelrinctl service enable|disable|status NAME [--json]\n"
               "Runs the port's bridge as the systemd user service pelrin-bridge@NAME.service:\n"
               "enable installs and starts it (and it starts with the user's manager from then\n"
               "on), disable stops it and removes it from the start, status shows it. Without\n"
               "a systemd user manager, use 'pelrinctl bridge run NAME' instead.\n"
               "  --json  with status: print {\"port\", \"unit\", \"active\", \"enabled\"}\n",
               JsonOption, ServiceCommand},
};

} // namespace

// The span points into the array above, which lives as long as the program, so nothing is copied.
std::span<const Subcommand> BridgeSubcommands()
{
    return Subcommands;
}
