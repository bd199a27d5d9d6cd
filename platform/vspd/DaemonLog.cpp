/*
 * Writes each message to stderr with a fixed prefix, flushing at once.
 */
#include "platform/vspd/DaemonLog.h"

#include <cstdio>

namespace vspd {

void LogLine(const std::string& text)
{
    std::fprintf(stderr, "vspbusd: %s\n", text.c_str());
    std::fflush(stderr);
}

} // namespace vspd
