#pragma once

#include "cli/Invocation.h"
#include "vports/PortTable.h"

#include <string>

// Every record of the port table of dataDir (VCom.inf), also those whose pair the daemon
// does not hold now: the ports as they are stored, for the bridges and the listing.
// Damage is reported on standard error; false with the error printed when the file
// cannot be read at all.
[[nodiscard]] bool LoadStoredPorts(const Invocation& call, const std::string& dataDir,
                                   PortTable& table);
