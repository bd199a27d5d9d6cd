#include "protocols/device/ProtocolPort.h"

#include "core/PortNumber.h"
#include "protocols/device/DeviceProtocol.h"

#include <cstdlib>

namespace devproto {

bool ParsePort(const std::string& text, std::uint16_t* port)
{
    return ParsePortNumber(text, port);
}

bool ProtocolPort(std::uint16_t* port, std::string* error)
{
    const char* value = std::getenv("PELRIN_DEVICE_PORT");
    if (!value || !*value) {
        *port = DefaultPort;
        return true;
    }
    if (!ParsePort(value, port)) {
        if (error) {
            *error = "PELRIN_DEVICE_PORT is not a port number 1 to 65535";
        }
        return false;
    }
    return true;
}

} // namespace devproto
