#pragma once

#include "platform/vspd/common/BusPaths.h"
#include "protocols/pair/ControlProtocol.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace vspd {

// Why a request did not get an answer: a code of enum vspd_error and its explanation.
struct CallFailure
{
    std::uint32_t code = 0;
    std::string message;
};

// Sends one request line to the daemon of paths and reads its one reply line. The
// daemon must run as our own user (checked with SO_PEERCRED). Fails with
// VSPD_E_NO_DAEMON when nobody listens on the socket.
[[nodiscard]] bool SendRequest(const BusPaths& paths, std::string_view line, ControlReply& reply,
                               CallFailure& failure, int timeoutMs);

} // namespace vspd
