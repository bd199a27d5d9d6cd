#pragma once

#include <string>
#include <sys/types.h>

namespace vspd {

// The daemon's pid file, locked (flock) for as long as the daemon runs: the lock makes
// one daemon per port directory, and the number lets tests and scripts stop it.
class PidFile
{
public:
    PidFile() = default;
    ~PidFile();
    PidFile(const PidFile&) = delete;
    PidFile& operator=(const PidFile&) = delete;

    enum class Result
    {
        Acquired,
        HeldByOther,
        Failed,
    };

    // Locks the file and writes our pid into it.
    [[nodiscard]] Result Acquire(const std::string& path, std::string* error = nullptr);

    // Removes the file and drops the lock.
    void Release();

    // The pid written in a pid file, 0 when there is none.
    [[nodiscard]] static pid_t Read(const std::string& path);

private:
    int m_fd = -1;
    std::string m_path;
};

} // namespace vspd
