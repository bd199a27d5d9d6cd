#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

// A program started by us: its pidfd (the process handle) and its process id.
struct SpawnedProcess
{
    int pidfd = -1;
    pid_t pid = 0;
};

enum class SpawnLifetime
{
    EndsWithParent, // the kernel sends it SIGTERM when the spawning thread ends
    Independent,    // it outlives us (an installer finishing its work)
};

// Starts the program at path (absolute) with argv, never through a shell, and does not
// wait for it. The child gets its own session, /dev/null as stdin, stdout and stderr (or
// standardOutput as its stdout, when that is given), no other descriptor of ours, default signal
// dispositions and an empty signal mask, and our environment and working directory. Succeeds only
// once the program has been executed: a missing or unexecutable file fails here with the reason,
// not later in the child. Call it from the thread that lives as long as the program does (the UI
// thread): the parent-death signal follows the thread that forked, not the process.
[[nodiscard]] bool SpawnProgram(const std::string& path, const std::vector<std::string>& argv,
                                SpawnLifetime lifetime, SpawnedProcess& process,
                                std::string* error = nullptr, int standardOutput = -1);
