/*
 * Takes the UDP port from the environment or falls back to the default, leaving *port untouched
 * when the text is not a port number.
 */
#include "platform/setting/protocol/ProtocolPort.h"

#include "platform/setting/protocol/DeviceProtocol.h"

#include <cstdlib>

namespace devproto {

bool ParsePort(const std::string& text, std::uint16_t* port)
{
    // Five digits at most keep strtol from overflowing: "99999" passes here and fails the range
    // check below, while "00080" yields 80.
    if (text.empty() || text.size() > 5 ||
        text.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    const long value = std::strtol(text.c_str(), nullptr, 10);
    if (value < 1 || value > 65535) {
        return false;
    }
    *port = static_cast<std::uint16_t>(value);
    return true;
}

bool ProtocolPort(std::uint16_t* port, std::string* error)
{
    const char* value = std::getenv("PELRIN_DEVICE_PORT");
    // An empty variable counts as unset.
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
