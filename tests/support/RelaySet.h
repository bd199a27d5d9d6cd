#pragma once

#include "core/UniqueFd.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/LoopbackEcho.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestPairBus.h"

#include <cstdint>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

// How each port of a run reaches the TCP echo.
enum class RelayKind
{
    Ours,        // one vspbusd with every pair, a com2tcp per pair on its CONn (which
                 // takes the pair's COMn end from the daemon and relays it itself)
    OursRelayed, // the same with com2tcp --no-direct: the daemon relays COMn <-> CONn
    SocatPair,   // per port a socat pty pair and a socat bridge on its second pty
    SocatDirect, // per port one socat PTY,link=... TCP:...
    Floor,       // per port one pty and bench_floor_relay: pty master <-> TCP, nothing else
};

inline constexpr RelayKind AllRelayKinds[] = {RelayKind::Ours, RelayKind::OursRelayed,
                                              RelayKind::SocatPair, RelayKind::SocatDirect,
                                              RelayKind::Floor};

const char* RelayName(RelayKind kind);

// N ports of one kind, each bridged to the echo on 127.0.0.1, with the application's end
// of every port open (raw, non-blocking). The destructor ends every process it started.
class RelaySet
{
public:
    RelaySet() = default;
    ~RelaySet();
    RelaySet(const RelaySet&) = delete;
    RelaySet& operator=(const RelaySet&) = delete;

    // False with *error when a relay did not come up within its deadline.
    [[nodiscard]] bool Start(RelayKind kind, int ports, const LoopbackEcho& echo,
                             std::string* error);

    const std::vector<int>& Applications() const { return m_applicationFds; }
    // Every relay process (the daemon, bridges, socats).
    const std::vector<pid_t>& Relays() const { return m_relays; }
    // The pair layer alone: vspbusd, or the socat pairs.
    const std::vector<pid_t>& PairRelays() const { return m_pairRelays; }

private:
    bool Spawn(const std::vector<std::string>& argv, std::string* error,
               std::vector<int> inherited = {});
    bool StartOurs(int ports, const std::string& echoPort, bool direct, std::string* error);
    bool StartSocatPairs(int ports, const std::string& tcp, std::string* error);
    bool StartSocatDirect(int ports, const std::string& tcp, std::string* error);
    bool StartFloor(int ports, std::uint16_t echoPort, std::string* error);
    bool OpenApplication(const std::string& path, std::string* error);

    TempDir m_dir;
    UniqueFd m_devNull{open("/dev/null", O_WRONLY | O_CLOEXEC)};
    std::unique_ptr<TestPairBus> m_bus;
    std::vector<std::unique_ptr<ChildProcess>> m_processes;
    std::vector<pid_t> m_relays;
    std::vector<pid_t> m_pairRelays;
    std::vector<UniqueFd> m_applications;
    std::vector<int> m_applicationFds;
};
