#pragma once

#include <string>

class ConvsimProcess;

// Adds the port name to the port table of dataDir with pelrinctl port add, as a user
// would: a TCP client of the TCP server port of the emulated device index. False with
// *error saying why.
[[nodiscard]] bool AddDeviceClientPort(const std::string& name, const ConvsimProcess& sim,
                                       int index, const std::string& dataDir, std::string* error);
