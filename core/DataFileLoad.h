#pragma once

#include "core/RegularFile.h"

#include <cstddef>
#include <string>
#include <vector>

// What is wrong with one record of a data file, or with the file's end.
struct RecordFault
{
    enum class Kind
    {
        Unterminated,  // a text fills its field with no NUL
        OutOfRange,    // a number the format does not allow
        TrailingBytes, // the file ends in a piece shorter than a record
    };
    Kind kind;
    std::size_t record; // 1 for the file's first record; TrailingBytes: the piece's size
    const char* field;  // the field's name; nullptr for TrailingBytes
};

// What loading a data file met, for the window to tell the user once. A missing file
// is a first start and tells nothing.
struct DataFileLoad
{
    FileRead read = FileRead::Missing;
    std::string readError;           // why, when read is neither Read nor Missing
    std::vector<RecordFault> faults; // records left out, a trailing piece
    std::string keptAs;              // where the damaged file is kept, if it is
    std::string keepError;           // why it could not be kept

    [[nodiscard]] bool Damaged() const { return !faults.empty() || read == FileRead::TooLarge; }
};

// Reads a data file to load it, of at most maxBytes: removes the temporaries of killed
// saves first, and keeps a file too large to read aside (MoveDamagedFile), since the
// next save would otherwise replace it.
[[nodiscard]] DataFileLoad ReadDataFile(const std::string& path, std::size_t maxBytes,
                                        std::string& bytes);

// After the records were parsed: a file with faults is kept aside (KeepDamagedCopy).
void KeepIfDamaged(DataFileLoad& load, const std::string& path, const std::string& bytes);
