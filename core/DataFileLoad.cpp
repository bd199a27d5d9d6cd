/*
 * Wraps the reading of a data file: ReadDataFile comes first, the caller parses and fills in
 * faults, then KeepIfDamaged acts on them.
 */
#include "core/DataFileLoad.h"

#include "core/DamagedFile.h"
#include "core/StaleTemporaries.h"

DataFileLoad ReadDataFile(const std::string& path, std::size_t maxBytes, std::string& bytes)
{
    (void)RemoveStaleTemporaries(path);
    DataFileLoad load;
    load.read = ReadRegularFile(path, maxBytes, bytes, &load.readError);
    if (load.read == FileRead::TooLarge && !MoveDamagedFile(path, &load.keptAs, &load.keepError)) {
        // keptAs is left empty on failure, so a non-empty value means the file was kept.
        load.keptAs.clear();
    }
    return load;
}

void KeepIfDamaged(DataFileLoad& load, const std::string& path, const std::string& bytes)
{
    if (!load.faults.empty() && !KeepDamagedCopy(path, bytes, &load.keptAs, &load.keepError)) {
        load.keptAs.clear();
    }
}
