#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

// What /proc says about a process of ours.
std::vector<std::string> ProcessArgv(pid_t pid);
// The descriptors it holds, with their targets ("0 -> /dev/null").
std::vector<std::string> ProcessDescriptors(pid_t pid);
// True while the pid names no process or a zombie; waitpid says ECHILD once reaped.
[[nodiscard]] bool IsReapedChild(pid_t pid);
