#pragma once

#include "platform/vspd/BusPaths.h"
#include "platform/vspd/ControlServer.h"
#include "platform/vspd/PairBus.h"
#include "platform/vspd/PidFile.h"

#include <string>
#include <string_view>
#include <vector>

namespace vspd {

// vspbusd's life: take the port directory's lock, bring back the recorded pairs,
// serve the control socket and relay every pair in one poll loop until SIGTERM,
// SIGINT or a "quit" request.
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
    std::string Handle(const std::vector<std::string_view>& words);
    void Shutdown();

    BusPaths m_paths;
    PidFile m_pidFile;
    PairBus m_bus;
    ControlServer m_server;
    int m_signalFd = -1;
    PollLoop m_loop;
};

} // namespace vspd
