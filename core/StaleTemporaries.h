#pragma once

#include <cstddef>
#include <string>

// Removes the temporaries that killed saves of a data file left behind: files named as
// WriteFileAtomically names them (the file's name, a dot and six letters or digits), in
// the directory of path and in that of its final target, that are regular files of
// this user and that no process holds open (a save keeps its temporary open until it
// is renamed). Nothing else is touched. Returns how many were removed.
std::size_t RemoveStaleTemporaries(const std::string& path);
