#pragma once

#include "protocols/telnet/LineSettings.h"

#include <cstdint>
#include <string>
#include <string_view>

// What the pair daemon tells the holder of a pair's bridge end about the application on
// the other end: the line settings the application set and how often it flushed its
// input and its output. The daemon replaces the notice file atomically at each change,
// so a reader that watches the folder (inotify) is woken and reads one whole line:
//   speed 57600 data 8 parity none stop 2 flow rtscts input-flushes 0 output-flushes 3
struct LineNotice
{
    LineSettings settings;
    std::uint32_t inputFlushes = 0;  // the application discarded what it had not read
    std::uint32_t outputFlushes = 0; // the application discarded what it had not sent

    bool operator==(const LineNotice&) const = default;
};

[[nodiscard]] std::string FormatLineNotice(const LineNotice& notice);
[[nodiscard]] bool ParseLineNotice(std::string_view text, LineNotice& notice);

// The notice of the pair end a port link names: "$VCOM_DIR/CON5" has its notice in
// "$VCOM_DIR/.vspbusd/CON5.line". The folder and the file name, apart.
[[nodiscard]] std::string LineNoticeFolder(const std::string& linkPath);
[[nodiscard]] std::string LineNoticeName(const std::string& linkPath);

// The pair daemon's control socket in that folder ("$VCOM_DIR/.vspbusd/control.sock"),
// and the end's own name ("CON5"), which a bridge asks the daemon for.
[[nodiscard]] std::string PairControlSocket(const std::string& linkPath);
[[nodiscard]] std::string PairEndName(const std::string& linkPath);
