#pragma once

#include <sys/types.h>
#include <vector>

// CPU time the processes have used so far, every thread counted, in milliseconds. Read
// from /proc/<pid>/task/<tid>/schedstat, which counts nanoseconds: the clock ticks of
// /proc/<pid>/stat (10 ms) are too coarse for a run of a few seconds. A process that is
// gone counts 0.
double CpuMs(const std::vector<pid_t>& pids);
