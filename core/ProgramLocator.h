#pragma once

#include <string>

// Where the system finds its helper programs and libraries: beside its own executable
// (or in the lib/ folder next to its bin/, or the installed library folder, which on
// Debian is lib/<multiarch triplet>), then on PATH or the library path. Never in the
// working directory, which holds the user's data files, not code.
namespace locate {

// Directory of the running executable, without a trailing slash.
[[nodiscard]] std::string OwnDirectory();

// Full path of a program: beside the executable, then in each absolute PATH entry.
// Empty when it is found nowhere.
[[nodiscard]] std::string Program(const std::string& name);

// What to hand to dlopen: a full path beside the executable or in its library folder
// when the library lies there, else the bare name so the dynamic loader's search applies.
[[nodiscard]] std::string Library(const std::string& name);

// Same searches, from a given directory instead of the executable's: a program there or
// in ../bin next to it, a library there or in the library folders next to it.
[[nodiscard]] std::string ProgramFrom(const std::string& directory, const std::string& name);
[[nodiscard]] std::string LibraryFrom(const std::string& directory, const std::string& name);

// A program for a library in libraryDirectory: beside it, in ../bin (build tree) or in the
// installed programs' folder (bin/ two steps up from lib/<triplet>), then on PATH.
[[nodiscard]] std::string ProgramForLibrary(const std::string& libraryDirectory,
                                            const std::string& name);

} // namespace locate
