/*
 * Joins every problem devconfig reports into one message, a line each, and returns false with the
 * exit status of that printed error; without problems it returns true and leaves *status alone.
 */
#include "cli/DeviceConfiguration.h"

#include "devices/DeviceConfiguration.h"

bool CheckDeviceConfiguration(const Invocation& call, int* status)
{
    std::string lines;
    bool unreadable = false;
    for (const devconfig::Problem& problem : devconfig::Problems()) {
        lines += (lines.empty() ? "" : "\n") + devconfig::ProblemText(problem);
        // One search file that cannot be read decides the status for the whole message.
        unreadable = unreadable || problem.kind == devconfig::Problem::Kind::SearchFileRead;
    }
    if (lines.empty()) {
        return true;
    }
    *status = unreadable ? Failed(call, lines + "; nothing was sent")
                         : Refused(call, lines + "; nothing was sent");
    return false;
}
