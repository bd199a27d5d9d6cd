#include "platform/setting/Trace.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace settingtrace {

bool Enabled()
{
    const char* value = std::getenv("PELRIN_SETTING_DEBUG");
    return value && std::strcmp(value, "1") == 0;
}

void Print(const char* format, ...)
{
    if (!Enabled()) {
        return;
    }
    // One write per line, so lines of concurrent calls do not interleave.
    char line[512];
    const int prefix = std::snprintf(line, sizeof line, "setting: ");
    va_list args;
    va_start(args, format);
    std::vsnprintf(line + prefix, sizeof line - static_cast<std::size_t>(prefix) - 1, format, args);
    va_end(args);
    std::strcat(line, "\n");
    std::fputs(line, stderr);
}

} // namespace settingtrace
