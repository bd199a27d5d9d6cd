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

// Same searches, from a given directory instead of the executable's. A program is looked
// for there and in the programs' folder next to it (from a library folder: ../bin, or the
// installed bin/ two steps up from lib/<triplet>).
[[nodiscard]] std::string ProgramFrom(const std::string& directory, const std::string& name);
[[nodiscard]] std::string LibraryFrom(const std::string& directory, const std::string& name);

} // namespace locate
