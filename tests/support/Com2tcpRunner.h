#pragma once

#include "tests/support/ChildProcess.h"

#include <string>
#include <string_view>
#include <vector>

// Starts the built com2tcp with args and waits for its report line containing readyText.
[[nodiscard]] bool StartCom2tcp(ChildProcess& bridge, const std::vector<std::string>& args,
                                std::string_view readyText, std::string* readyLine = nullptr);

// The port at the end of a "listening on port N" or "listening port=N" line, or -1.
int PortFromLine(const std::string& line);

// A blocking TCP connection to 127.0.0.1:port (made non-blocking), or -1.
int ConnectLoopback(int port);

// How many descriptors the process has open.
int OpenDescriptors(pid_t pid);

// Waits up to timeoutMs for the process to end by itself; its exit code, or -1.
int ExitCode(ChildProcess& process, int timeoutMs);
