#pragma once

#include "platform/vspd/common/BusPaths.h"
#include "platform/vspd/daemon/BridgeHolds.h"
#include "platform/vspd/daemon/ControlServer.h"
#include "platform/vspd/daemon/PairBus.h"
#include "platform/vspd/daemon/PidFile.h"

#include <string>
#include <string_view>
#include <vector>

namespace vspd {

// vspbusd's life: take the port directory's lock, bring back the recorded pairs, relay
// them on the bus's relay threads and serve the control socket in a loop of its own
// (never behind relaying) until SIGTERM, SIGINT or a "quit" request.
class BusDaemon
{
public:
    explicit BusDaemon(BusPaths paths);
    ~BusDaemon();
    BusDaemon(const BusDaemon&) = delete;
    BusDaemon& operator=(const BusDaemon&) = delete;

    enum class StartResult
    {
        Ready,
        AlreadyRunning,
        Failed,
    };

    [[nodiscard]] StartResult Start(std::string* error = nullptr);

    // Runs the loop; returns the process's exit status.
    int Run();

private:
    void Serve(const std::vector<std::string_view>& words, ControlServer::Answer answer);
    std::string Handle(const std::vector<std::string_view>& words);
    // The direct path's "take CON5": the connection stays with the hold.
    bool TakeOver(const std::vector<std::string_view>& words, UniqueFd& connection);
    // Records the pairs created this round and answers their callers.
    void AnswerCreates();
    void Shutdown();

    BusPaths m_paths;
    PidFile m_pidFile;
    PollLoop m_loop;
    PairBus m_bus;
    BridgeHolds m_holds;
    ControlServer m_server;
    int m_signalFd = -1;
    // The callers of creates waiting for the record to be saved, at the end of the round.
    std::vector<ControlServer::Answer> m_created;
    PollLoop::TimerId m_saveTimer = 0;
};

} // namespace vspd
