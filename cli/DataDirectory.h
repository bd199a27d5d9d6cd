#pragma once

#include "cli/Invocation.h"
#include "core/DataFileLoad.h"
#include "protocols/locks/DataDirectoryLock.h"

#include <string>

// The folder of the data files the window and pelrinctl share (namecom.inf, VCom.inf):
// $XDG_DATA_HOME/pelrin, or ~/.local/share/pelrin when XDG_DATA_HOME is unset or not
// an absolute path.
[[nodiscard]] std::string DefaultDataDirectory();

// A file of the data directory.
[[nodiscard]] std::string DataFile(const std::string& dataDir, const char* name);

// For the subcommands that only read the data directory: a folder given with --data-dir
// must be there (the default one may be missing, before the first window). False with
// the line printed and *status ExitUsage (no such folder, not a folder) or ExitFailure
// (a folder that cannot be read).
[[nodiscard]] bool CheckDataDirectory(const Invocation& call, int* status);

// Creates the data directory and the folders above it that are missing, as the window's
// launcher does before it starts the window there.
[[nodiscard]] bool MakeDataDirectory(const std::string& dataDir, std::string* error);

// What loading the data file fileName met, on standard error. False when the file could
// not be read at all: saving then would lose everything it holds.
[[nodiscard]] bool ReportLoad(const Invocation& call, const char* fileName,
                              const DataFileLoad& load);

// The program name a window writes into the data directory's lock.
inline constexpr const char* WindowProgram = "pelrin";

// Takes the data directory's lock for a change of its files, held while lock lives.
// Refused, with the line printed and *status set, while a window or another pelrinctl
// holds it; windowAdvice says what to do instead in the window ("change its ports there").
[[nodiscard]] bool LockDataDirectory(const Invocation& call, const char* windowAdvice,
                                     DataDirectoryLock& lock, int* status);
