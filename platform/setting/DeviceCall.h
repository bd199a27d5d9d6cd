#pragma once

#include "protocols/device/DeviceProtocol.h"

#include <cstdint>
#include <string>
#include <string_view>

struct DeviceEntry;

namespace setting {

class DatagramPort;

// One request to one device and its reply: unicast to the address of the entry's
// ipText, retransmitted with the same transaction id until a reply matches or the
// timeout ends.
class DeviceCall
{
public:
    // Takes the device's address and MAC text from the entry. The entry must be
    // checked by Target first.
    DeviceCall(std::uint32_t address, std::string macText, devproto::Opcode opcode,
               std::uint32_t transactionId, std::uint16_t port);

    // The entry's address and MAC text, or false when its ipText is not a strict IPv4
    // address or its macText not a valid MAC text: such an entry reaches no socket.
    [[nodiscard]] static bool Target(const DeviceEntry& entry, std::uint32_t* address,
                                     std::string* macText, std::string* error);

    enum class Verdict
    {
        NotOurs,  // anything but the reply to this request: dropped
        Accepted, // the device did it; the reply payload is in *payload
        Refused,  // the device answered but would not do it
    };

    // Judges one datagram: our kind of reply, our transaction id, our device's MAC text
    // and the exact size of the reply.
    [[nodiscard]] Verdict Examine(std::string_view datagram, std::string* payload) const;

    // Sends the request and waits until the reply or the timeout, whatever else arrives
    // meanwhile. True when the device accepted, with its payload. The first form opens
    // its own socket, connected to the device.
    [[nodiscard]] bool Run(const std::string& requestPayload, int timeoutMs,
                           std::string* replyPayload, std::string* error);
    [[nodiscard]] bool Run(DatagramPort& socket, const std::string& requestPayload, int timeoutMs,
                           std::string* replyPayload, std::string* error);

    // A LAN round trip is well under this; a lost datagram costs no more than it.
    static constexpr int RetransmitIntervalMs = 100;

private:
    std::uint32_t m_address;
    std::string m_macText;
    devproto::Opcode m_opcode;
    std::uint32_t m_transactionId;
    std::uint16_t m_port;
};

} // namespace setting
