#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Write to a temporary file in the same directory, then rename it over the old one,
// so a crash or a full disk never leaves a half-written data file behind.
[[nodiscard]] bool WriteFileAtomically(const std::string& path, std::string_view bytes,
                                       std::string* error = nullptr);

// The same without waiting for the disk: for a file of a runtime folder that says how
// things are now and is rewritten at each change. A reader sees the old or the new file
// whole; after a crash the file may be stale, never torn.
[[nodiscard]] bool WriteRuntimeFileAtomically(const std::string& path, std::string_view bytes,
                                              std::string* error = nullptr);

// The same for a file that holds a secret: only its owner may read it (mode 0600), from
// the moment it exists.
[[nodiscard]] bool WritePrivateFileAtomically(const std::string& path, std::string_view bytes,
                                              std::string* error = nullptr);

// Reads a whole file; false when it cannot be opened or read.
[[nodiscard]] bool ReadWholeFile(const std::string& path, std::string& bytes,
                                 std::string* error = nullptr);

// Removes the temporary files that saves of path left behind when they were killed
// (path + ".XXXXXX", regular files of ours). Call it while no save of path can run.
// Returns how many were removed.
std::size_t RemoveStaleTemporaries(const std::string& path);
