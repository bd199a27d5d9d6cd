#pragma once

#include <cstddef>
#include <string>

// How reading a data file ended.
enum class FileRead
{
    Read,       // bytes hold the whole file
    Missing,    // no such file (or a link to none): a first start, nothing to say
    NotRegular, // a FIFO, device, directory or socket in the file's place: never opened
    TooLarge,   // more than the caller's bound: not read
    Failed,     // the file is there but could not be read
};

// Reads a regular file whole, of at most maxBytes. Anything else in its place is refused
// before it is opened, so a FIFO cannot block and a device cannot feed endless bytes; no
// more than maxBytes + 1 bytes are ever read, also from a file that grows meanwhile.
// *error says why for every result but Read: "namecom.inf: not a regular file".
[[nodiscard]] FileRead ReadRegularFile(const std::string& path, std::size_t maxBytes,
                                       std::string& bytes, std::string* error = nullptr);

// Whether path is missing or names (through any links) a regular file: the only kind
// a data file may be replaced over.
[[nodiscard]] bool MissingOrRegularFile(const std::string& path, std::string* error = nullptr);
