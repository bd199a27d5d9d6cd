/*
 * Loads the port table with a filter that accepts every record, and lets ReportLoad tell the user
 * of trouble.
 */
#include "cli/StoredPorts.h"

#include "cli/DataDirectory.h"
#include "vports/VComFile.h"

bool LoadStoredPorts(const Invocation& call, const std::string& dataDir, PortTable& table)
{
    return ReportLoad(call, PortTableFileName,
                      LoadPortTable(table, DataFile(dataDir, PortTableFileName),
                                    [](const std::string&) { return true; }));
}
