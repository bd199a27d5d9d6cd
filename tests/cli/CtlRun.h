#pragma once

#include <string>
#include <vector>

// One run of the built pelrinctl: what it printed on each stream and how it ended.
struct CtlResult
{
    int exitCode = -1; // -1 when it did not exit by itself within the deadline
    std::string out;
    std::string err;
};

// Runs pelrinctl with args, the test's environment plus extraEnv ("NAME=value"), and
// input on its standard input (then closed; a program may end without reading it),
// collecting both outputs until it exits. It runs in a session of its own, without a
// controlling terminal, and is killed when it has not ended within a generous deadline.
CtlResult RunCtl(const std::vector<std::string>& args,
                 const std::vector<std::string>& extraEnv = {}, const std::string& input = {});
