#pragma once

#include <cstddef>
#include <string>

// Reads a whole data file that must be a regular file of at most maxBytes. A FIFO, a
// device or a link to one is refused without blocking or reading from it, and a file
// that grows past the bound is refused instead of filling memory. A missing file is
// an error like any other: the caller decides whether that means "empty".
[[nodiscard]] bool ReadRegularFile(const std::string& path, std::size_t maxBytes,
                                   std::string& bytes, std::string* error = nullptr);

// Whether path is missing or names (through any links) a regular file: the only kind
// a data file may be replaced over.
[[nodiscard]] bool MissingOrRegularFile(const std::string& path, std::string* error = nullptr);
