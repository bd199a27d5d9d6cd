#pragma once

#include <cstddef>
#include <ctime>
#include <string>
#include <string_view>

// The log file of one port's bridge, so what happened can be read after the window is
// gone: $XDG_STATE_HOME/pelrin/<port>.log (~/.local/state/pelrin/ by default), one line
// per notice, each with its local date and time. It never grows past MaxBytes: before
// that, its older half is dropped (the newer half stays, from a line's start). Only a
// regular file is written: a symbolic link, a FIFO or a device at the path is refused.
class BridgeLogFile
{
public:
    static constexpr std::size_t MaxBytes = 256 * 1024;

    // The file of the port, or "" when the name is no port name or no state directory
    // can be named (neither XDG_STATE_HOME nor HOME is an absolute path).
    [[nodiscard]] static std::string PathFor(std::string_view portName);

    explicit BridgeLogFile(std::string path) : m_path(std::move(path)) {}

    const std::string& Path() const { return m_path; }

    // Adds "YYYY-MM-DD HH:MM:SS text" and a newline, making the directory (mode 0700)
    // when it is missing. The file is opened for each line, so a moved or deleted file
    // starts anew. Never blocks; false, with *error saying why, for a path that is no
    // regular file.
    [[nodiscard]] bool Append(std::string_view text, std::time_t when,
                              std::string* error = nullptr);

private:
    bool ReadNewerHalf(int fd, std::size_t size, std::string& kept, std::string* error);

    std::string m_path;
};
