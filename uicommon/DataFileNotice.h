#pragma once

#include <QString>

struct DataFileLoad;

// The log lines that tell the user what loading a data file met: a file that is not a
// regular file or could not be read, each record left out and why, and where a
// damaged file is kept. Empty for a file that loaded whole or was not there.
[[nodiscard]] QString DataFileNotice(const QString& fileName, const DataFileLoad& load);
