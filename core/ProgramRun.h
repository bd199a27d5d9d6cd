#pragma once

#include <string>
#include <vector>

// Where a program run to its end writes.
enum class ProgramOutput
{
    Discarded, // standard output and error on /dev/null
    Shown,     // our own standard output and error: the user reads what it says
};

// Runs a program with argv (argv[0] its absolute path; no shell), its standard input on
// /dev/null, and waits for it at most timeoutMs (then it is killed). Returns its exit
// status, or -1 when it could not be started, was killed by a signal or ran out of time.
[[nodiscard]] int RunProgram(const std::vector<std::string>& argv, int timeoutMs,
                             ProgramOutput output = ProgramOutput::Discarded);
