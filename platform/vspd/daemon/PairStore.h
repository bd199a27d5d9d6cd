#pragma once

#include <string>
#include <utility>
#include <vector>

namespace vspd {

// The recorded pairs: one line "<portName> <peerName>" per pair, oldest first.
using PairNames = std::vector<std::pair<std::string, std::string>>;

// Reads the record. A missing file is an empty bus; one that is not a regular file
// (a FIFO, a device) or is far too large is an error, found without blocking. A line
// that does not hold two valid names is skipped and reported in *skipped.
[[nodiscard]] bool LoadPairs(const std::string& path, PairNames& pairs,
                             std::vector<std::string>* skipped = nullptr,
                             std::string* error = nullptr);

// Replaces the record atomically; refuses to replace anything but a regular file.
[[nodiscard]] bool SavePairs(const std::string& path, const PairNames& pairs,
                             std::string* error = nullptr);

} // namespace vspd
