#pragma once

#include <cstdint>
#include <string>
#include <vector>

// What a subcommand was asked to do: the options every subcommand shares (each takes
// those its table names) and its operands.
struct Invocation
{
    std::string name; // "pelrinctl show", for error lines
    std::vector<std::string> operands;
    bool json = false;
    std::int32_t timeoutMs = 1000; // how long a search listens
    std::string dataDir;           // where namecom.inf and VCom.inf live
    std::string passwordFile;
    bool withAddress = false;
    // A port whose bridge runs with --low-latency.
    bool lowLatency = false;
    std::string host;     // a port's TCP address
    std::string portText; // a port's TCP port, as typed
    bool server = false;  // a port whose bridge listens
    std::string range;    // the addresses a search asks, as PELRIN_DISCOVERY_ADDRS lists them

    std::string metricsListen; // where a bridge run serves its metrics, as typed
    std::string configFile;    // the bridge service's settings file
};

// Exit statuses of every subcommand, one for each kind of failure.
enum ExitStatus : int
{
    ExitSuccess = 0,
    ExitFailure = 1,  // a file, the system, or a device that refused
    ExitUsage = 2,    // an operand, option, value or configuration is wrong: nothing was sent
    ExitNoAnswer = 3, // a device did not answer in time
};

// "<name>: <what>" on standard error; returns ExitFailure.
int Failed(const Invocation& call, const std::string& what);
// A usage error: the same line, a pointer to --help, and ExitUsage.
int Misused(const Invocation& call, const std::string& what);
// A value or a configuration refused: the line and ExitUsage (no pointer to --help).
int Refused(const Invocation& call, const std::string& what);
// A device that did not answer: the line and ExitNoAnswer.
int Unanswered(const Invocation& call, const std::string& what);
// The line, and the status of the failure it tells.
int Ended(const Invocation& call, const std::string& what, int status);
