/*
 * Prints a subcommand's error lines on standard error and gives back the exit status, so a handler
 * can return the call itself.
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
    std::fprintf(stderr, "%s: %s\nTry '%s --help'.\n", call.name.c_str(), what.c_str(),
                 call.name.c_str());
    return ExitUsage;
}
