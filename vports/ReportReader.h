#pragma once

#include "core/UniqueFd.h"
#include "protocols/bridge/ReportLine.h"

#include <functional>
#include <string>

// Reads the report lines a bridge writes into a pipe, without ever blocking: each call
// takes what is there now, at most a bounded amount, so a chatty writer cannot hold up
// the window. A line too long to be a report and a line that does not parse are
// skipped.
class ReportReader
{
public:
    // Takes the read end of the pipe and makes it non-blocking.
    explicit ReportReader(int fd);

    int Fd() const { return m_fd.Get(); }
    bool Open() const { return m_fd.Valid(); }

    // Hands every whole line read now to onLine. At the end of the stream or on a read
    // error the descriptor is closed and false returned; true while it stays open.
    bool ReadAvailable(const std::function<void(const ReportLine&)>& onLine);

private:
    void TakeLines(const std::function<void(const ReportLine&)>& onLine);

    UniqueFd m_fd;
    std::string m_pending;
    bool m_skipping = false; // inside a line that was already too long
};
