#pragma once

#include "core/UniqueFd.h"

#include <string>

// The bridge's serial side: a terminal device (a pty slave, a real port) opened raw,
// non-blocking, and never as our controlling terminal.
class SerialDevice
{
public:
    // path may be a symlink (the port directory's CON5 is one).
    [[nodiscard]] bool Open(const std::string& path, std::string* error = nullptr);

    int Fd() const { return m_fd.Get(); }

private:
    UniqueFd m_fd;
};
