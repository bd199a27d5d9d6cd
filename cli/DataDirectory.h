#pragma once

#include "cli/Invocation.h"
#include "core/DataFileLoad.h"

#include <string>

// The folder of the data files the window and pelrinctl share (namecom.inf, VCom.inf):
// $XDG_DATA_HOME/pelrin, or ~/.local/share/pelrin when XDG_DATA_HOME is unset or not
// an absolute path.
[[nodiscard]] std::string DefaultDataDirectory();

// A file of the data directory.
[[nodiscard]] std::string DataFile(const std::string& dataDir, const char* name);

// Creates the data directory and the folders above it that are missing, as the window's
// launcher does before it starts the window there.
[[nodiscard]] bool MakeDataDirectory(const std::string& dataDir, std::string* error);

// What loading the data file fileName met, on standard error. False when the file could
// not be read at all: saving then would lose everything it holds.
[[nodiscard]] bool ReportLoad(const Invocation& call, const char* fileName,
                              const DataFileLoad& load);
