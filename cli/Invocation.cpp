/*
 * Prints a subcommand's error line on standard error and returns the matching exit status, so a
 * caller can report and return in one statement.
 */
#include "cli/Invocation.h"

#include <cstdio>

int Failed(const Invocation& call, const std::string& what)
{
    std::fprintf(stderr, "%s: %s\n", call.name.c_str(), what.c_str());
    return ExitFailure;
}

int Misused(const Invocation& call, const std::string& what)
{
    // The name holds the whole command, so the hint reads Try 'pelrinctl show --help'.
    std::fprintf(stderr, "%s: %s\nTry '%s --help'.\n", call.name.c_str(), what.c_str(),
                 call.name.c_str());
    return ExitUsage;
}

int Refused(const Invocation& call, const std::string& what)
{
    // Only the printing is wanted; the ExitFailure it returns is dropped.
    Failed(call, what);
    return ExitUsage;
}

int Unanswered(const Invocation& call, const std::string& what)
{
    Failed(call, what);
    return ExitNoAnswer;
}

int Ended(const Invocation& call, const std::string& what, int status)
{
    Failed(call, what);
    return status;
}
