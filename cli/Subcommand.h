#pragma once

#include "cli/Invocation.h"

#include <span>
#include <string_view>

// The options a subcommand takes, from the set all subcommands share.
enum OptionFlag : unsigned
{
    JsonOption = 1u << 0,
    TimeoutOption = 1u << 1,
    DataDirOption = 1u << 2,
    PasswordFileOption = 1u << 3,
    WithAddressOption = 1u << 4,
    HostOption = 1u << 5,
    PortOption = 1u << 6,
    ServerOption = 1u << 7,
    LowLatencyOption = 1u << 11,
    RangeOption = 1u << 8,
    MetricsListenOption = 1u << 9,
    ConfigOption = 1u << 10,
};

struct Subcommand
{
    std::string_view name; // one word, or two ("port add")
    const char* usage;     // the --help text
    unsigned options;      // OptionFlag bits
    int (*run)(const Invocation& call);
};

// The device subcommands (search, show, set, ...).
std::span<const Subcommand> DeviceSubcommands();
// The maintenance subcommands (name, restart, passwd).
std::span<const Subcommand> MaintenanceSubcommands();
// The bridge subcommands (bridge run, service).
std::span<const Subcommand> BridgeSubcommands();
// The port table's subcommands (ports, port add, port delete).
std::span<const Subcommand> PortSubcommands();
// The settings files (export, import).
std::span<const Subcommand> TransferSubcommands();
