#pragma once

#include <functional>
#include <string>

// Runs body in a forked child with a mount namespace of its own (changes stay private)
// and a devpts instance of its own on /dev/pts and /dev/ptmx, so its pty numbers are
// nobody else's; with newPid also as the first process of a new pid namespace with its
// own /proc. Returns what body returned, or why the namespaces could not be made
// (needs root, or unprivileged user namespaces). Every process left in a new pid
// namespace ends with body.
std::string InPrivateNamespaces(bool newPid, const std::function<std::string()>& body);

// Sets the pid the next fork in this process's pid namespace gets (it must be free);
// false when it cannot be set.
bool SetNextPid(pid_t pid);
