#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// What a save appends to the file's name for its temporary: mkostemp's six random
// letters and digits.
inline constexpr const char* TemporarySuffix = ".XXXXXX";

// Write to a temporary file in the same directory, then rename it over the old one,
// so a crash or a full disk never leaves a half-written data file behind. A path that
// is a symbolic link saves to the link's target, in the target's directory.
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

// The same for a file of our own folder that must never write elsewhere: whatever is at
// the path, a symbolic link too, is itself replaced; a link's target is left alone.
[[nodiscard]] bool ReplacePrivateFileAtomically(const std::string& path, std::string_view bytes,
                                                std::string* error = nullptr);

// The bound of ReadWholeFile.
inline constexpr std::size_t WholeFileMaxBytes = 64u << 20;

// Reads a whole regular file of at most WholeFileMaxBytes (ReadRegularFile); false for
// anything else, with *error saying why.
[[nodiscard]] bool ReadWholeFile(const std::string& path, std::string& bytes,
                                 std::string* error = nullptr);
