#pragma once

#include <string>
#include <string_view>
#include <vector>

// Settings of a port that its VCom.inf record has no room for, kept beside it in the text
// file VCom.options of the same folder: one line per port that has any, the port's name
// and its options separated by spaces ("COM5 low-latency"). The only option so far is
// low-latency (com2tcp --low-latency). A port without a line has the defaults, so the file
// exists only once a port was given one; a line that does not parse or names an unknown
// option is ignored, the rest of the file still holds.
inline constexpr const char* PortOptionsFileName = "VCom.options";

struct PortOptions
{
    bool lowLatency = false;
};

// The options of portName stored beside the port table at portTablePath.
[[nodiscard]] PortOptions LoadPortOptions(const std::string& portTablePath,
                                          std::string_view portName);

// Stores portName's options (the defaults remove its line), replacing the file atomically;
// nothing is written when nothing changes. False with *error when it failed.
[[nodiscard]] bool SavePortOptions(const std::string& portTablePath, std::string_view portName,
                                   const PortOptions& options, std::string* error = nullptr);

// The bridge's argv as BridgeArguments made it, with what the options add to it.
void ApplyPortOptions(const PortOptions& options, std::vector<std::string>& argv);
