#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The wire format of the device protocol spoken by libsetting and the devices (convsim
// emulates them), the one description of its datagrams. One UDP datagram per message, on the
// protocol port (ProtocolPort.h); integers are little-endian. Every message starts with a
// 32-byte header:
//
//   offset width  field
//   0      4      magic "PLRN" (0x50 0x4C 0x52 0x4E)
//   4      1      version, 1
//   5      1      kind: the opcode, plus ReplyFlag (0x80) in a reply
//   6      1      status: 0 in a request; in a reply 0 ok, 1 refused, 2 malformed
//   7      1      reserved, 0
//   8      4      transaction id, chosen by the requester and echoed by the reply
//   12     20     MAC text: in a request the target device (empty in a discovery request),
//                 in a reply the replying device; 1 to 19 printable ASCII bytes (0x21 to
//                 0x7E), a NUL, zeros to the end of the field ("02-50-4C-00-00-01")
//
// and goes on with the payload of its kind, of exactly its size:
//
//   opcode  request                     reply (status 0)
//   0x01    discover: none              4 bytes: the type word (u16), two zero bytes
//   0x02    get settings: none          600 bytes: the ConverterSettings block of setting.h
//   0x03    set settings: 600 bytes     none
//   0x04    get password: none          17 bytes: the password field
//   0x05    set password: 17 bytes      none
//   0x06    reset: none                 none
//
// A reply with another status carries no payload. The password field is at most 16 bytes of
// text, a NUL, and zeros to its end. The settings block is opaque here: it travels byte for
// byte, bytes the program never touches included. The largest message (MaxMessageSize) is 632
// bytes.
namespace devproto {

constexpr std::uint16_t DefaultPort = 48613;
constexpr std::uint8_t Version = 1;
constexpr char Magic[4] = {'P', 'L', 'R', 'N'};

constexpr std::size_t HeaderSize = 32;
constexpr std::size_t MacFieldSize = 20;
constexpr std::size_t SettingsSize = 600;
constexpr std::size_t PasswordFieldSize = 17;
constexpr std::size_t PasswordMaxText = PasswordFieldSize - 1;
constexpr std::size_t DiscoveryReplySize = 4;
constexpr std::size_t MaxMessageSize = HeaderSize + SettingsSize;

enum class Opcode : std::uint8_t
{
    Discover = 0x01,
    GetSettings = 0x02,
    SetSettings = 0x03,
    GetPassword = 0x04,
    SetPassword = 0x05,
    Reset = 0x06,
};

// Set in the kind byte of every reply.
constexpr std::uint8_t ReplyFlag = 0x80;

enum class Status : std::uint8_t
{
    Ok = 0,
    Refused = 1,   // the device will not apply these settings (see the documentation)
    Malformed = 2, // the request was understood as ours but its content is not valid
};

struct Message
{
    Opcode opcode = Opcode::Discover;
    bool reply = false;
    Status status = Status::Ok;
    std::uint32_t transactionId = 0;
    // The target device (requests) or the replying device (replies); empty only in a
    // discovery request, which every device answers.
    std::string macText;
    std::string payload;
};

// The exact payload size of a message kind. An error reply carries no payload.
[[nodiscard]] std::size_t PayloadSize(Opcode opcode, bool reply, Status status = Status::Ok);

// A MAC text as it travels: 1 to 19 printable ASCII bytes (0x21 to 0x7E).
[[nodiscard]] bool IsValidMacText(std::string_view text);

// The datagram for a message. The message must be valid (payload of its exact size).
[[nodiscard]] std::string Encode(const Message& message);

// Checks every field of a datagram: magic, version, known kind, status, reserved byte,
// the MAC field (NUL-terminated, zero after the NUL), exact size for the kind, and the
// text fields inside the payload. False with a reason for anything else.
[[nodiscard]] bool Decode(const void* data, std::size_t size, Message* message,
                          std::string* error = nullptr);

// The password text inside a password field: up to 16 bytes, NUL-terminated, zero after
// the NUL. False when the field breaks those rules.
[[nodiscard]] bool ReadPasswordField(std::string_view field, std::string* password);
[[nodiscard]] std::string MakePasswordField(std::string_view password);

// The discovery reply's payload: the device's type word and two reserved zero bytes.
[[nodiscard]] std::string MakeDiscoveryPayload(std::uint16_t typeWord);
[[nodiscard]] std::uint16_t DiscoveryTypeWord(std::string_view payload);

// A reply to a request, carrying the replying device's MAC text.
[[nodiscard]] Message MakeReply(const Message& request, Status status, std::string macText,
                                std::string payload = {});

} // namespace devproto
