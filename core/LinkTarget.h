#pragma once

#include <string>

// The file a path finally names: each symbolic link of its last part followed (a
// relative target read from the link's own directory), up to the kernel's limit of 40.
// A path that is no link, or a link whose target does not exist yet, comes back as the
// last name reached, so a save through a dangling link creates the target. False only
// for a loop or a link that cannot be read.
[[nodiscard]] bool FinalTarget(const std::string& path, std::string* target,
                               std::string* error = nullptr);

// The directory part of a path ("." for a bare name) and its last part.
[[nodiscard]] std::string DirectoryOf(const std::string& path);
[[nodiscard]] std::string BaseNameOf(const std::string& path);
