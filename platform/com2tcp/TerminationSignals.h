#pragma once

#include "core/UniqueFd.h"

#include <signal.h>
#include <string>

// SIGTERM, SIGINT and SIGHUP as a descriptor the bridge's loop watches (signalfd), so the
// bridge ends between two steps and never inside one. Blocks them while it exists.
class TerminationSignals
{
public:
    TerminationSignals() = default;
    ~TerminationSignals();
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

    [[nodiscard]] bool Watch(std::string* error = nullptr);
    int Fd() const { return m_fd.Get(); }

private:
    UniqueFd m_fd;
    sigset_t m_previous{};
    bool m_blocked = false;
};
