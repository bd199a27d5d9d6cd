#include "protocols/device/DeviceProtocol.h"

#include "core/ByteOrder.h"
#include "core/ErrorText.h"

#include <algorithm>
#include <cstring>

namespace devproto {

namespace {

constexpr std::size_t KindOffset = 5;
constexpr std::size_t StatusOffset = 6;
constexpr std::size_t ReservedOffset = 7;
constexpr std::size_t TransactionOffset = 8;
constexpr std::size_t MacOffset = 12;

bool KnownOpcode(std::uint8_t value)
{
    return value >= static_cast<std::uint8_t>(Opcode::Discover) &&
           value <= static_cast<std::uint8_t>(Opcode::Reset);
}

// A text field: its text up to the NUL, which must come within the field, and only
// zero bytes after it, so a field has exactly one reading.
bool ReadTextField(std::string_view field, std::string* text)
{
    const std::size_t nul = field.find('\0');
    if (nul == std::string_view::npos) {
        return false;
    }
    if (field.find_first_not_of('\0', nul) != std::string_view::npos) {
        return false;
    }
    text->assign(field.substr(0, nul));
    return true;
}

} // namespace

std::size_t PayloadSize(Opcode opcode, bool reply, Status status)
{
    if (reply && status != Status::Ok) {
        return 0;
    }
    switch (opcode) {
    case Opcode::Discover:
        return reply ? DiscoveryReplySize : 0;
    case Opcode::GetSettings:
        return reply ? SettingsSize : 0;
    case Opcode::SetSettings:
        return reply ? 0 : SettingsSize;
    case Opcode::GetPassword:
        return reply ? PasswordFieldSize : 0;
    case Opcode::SetPassword:
        return reply ? 0 : PasswordFieldSize;
    case Opcode::Reset:
        return 0;
    }
    return 0;
}

bool IsValidMacText(std::string_view text)
{
    if (text.empty() || text.size() >= MacFieldSize) {
        return false;
    }
    for (const char c : text) {
        if (c < 0x21 || c > 0x7E) {
            return false;
        }
    }
    return true;
}

std::string Encode(const Message& message)
{
    std::string bytes(HeaderSize, '\0');
    std::memcpy(bytes.data(), Magic, sizeof Magic);
    bytes[4] = static_cast<char>(Version);
    bytes[KindOffset] = static_cast<char>(static_cast<std::uint8_t>(message.opcode) |
                                          (message.reply ? ReplyFlag : 0));
    bytes[StatusOffset] = static_cast<char>(message.status);
    WriteLe32(bytes.data() + TransactionOffset, message.transactionId);
    std::memcpy(bytes.data() + MacOffset, message.macText.data(),
                std::min(message.macText.size(), MacFieldSize - 1));
    bytes += message.payload;
    return bytes;
}

bool Decode(const void* data, std::size_t size, Message* message, std::string* error)
{
    if (size < HeaderSize) {
        return Fail(error, "shorter than the header");
    }
    const std::string_view bytes(static_cast<const char*>(data), size);
    if (std::memcmp(bytes.data(), Magic, sizeof Magic) != 0) {
        return Fail(error, "not our magic");
    }
    if (static_cast<std::uint8_t>(bytes[4]) != Version) {
        return Fail(error, "unknown version");
    }
    const auto kind = static_cast<std::uint8_t>(bytes[KindOffset]);
    const bool reply = (kind & ReplyFlag) != 0;
    const std::uint8_t code = kind & static_cast<std::uint8_t>(~ReplyFlag);
    if (!KnownOpcode(code)) {
        return Fail(error, "unknown message kind");
    }
    const auto status = static_cast<std::uint8_t>(bytes[StatusOffset]);
    if (status > static_cast<std::uint8_t>(Status::Malformed) || (!reply && status != 0)) {
        return Fail(error, "unknown status");
    }
    if (bytes[ReservedOffset] != '\0') {
        return Fail(error, "reserved byte not zero");
    }
    Message decoded;
    decoded.opcode = static_cast<Opcode>(code);
    decoded.reply = reply;
    decoded.status = static_cast<Status>(status);
    decoded.transactionId = ReadLe32(bytes.data() + TransactionOffset);
    if (!ReadTextField(bytes.substr(MacOffset, MacFieldSize), &decoded.macText)) {
        return Fail(error, "MAC field not NUL-terminated and zero-padded");
    }
    const bool anyDevice = decoded.opcode == Opcode::Discover && !reply;
    if (anyDevice ? !decoded.macText.empty() : !IsValidMacText(decoded.macText)) {
        return Fail(error, "MAC text not valid for this message kind");
    }
    if (size - HeaderSize != PayloadSize(decoded.opcode, reply, decoded.status)) {
        return Fail(error, "wrong size for the message kind");
    }
    decoded.payload.assign(bytes.substr(HeaderSize));
    if (decoded.opcode == Opcode::Discover && reply && decoded.status == Status::Ok &&
        (decoded.payload[2] != '\0' || decoded.payload[3] != '\0')) {
        return Fail(error, "reserved discovery bytes not zero");
    }
    const bool carriesPassword = decoded.opcode == Opcode::GetPassword
                                     ? reply && decoded.status == Status::Ok
                                     : decoded.opcode == Opcode::SetPassword && !reply;
    std::string password;
    if (carriesPassword && !ReadPasswordField(decoded.payload, &password)) {
        return Fail(error, "password field not NUL-terminated and zero-padded");
    }
    *message = std::move(decoded);
    return true;
}

bool ReadPasswordField(std::string_view field, std::string* password)
{
    return field.size() == PasswordFieldSize && ReadTextField(field, password);
}

std::string MakePasswordField(std::string_view password)
{
    std::string field(PasswordFieldSize, '\0');
    const std::string_view text =
        password.substr(0, std::min(password.find('\0'), PasswordMaxText));
    std::memcpy(field.data(), text.data(), text.size());
    return field;
}

std::string MakeDiscoveryPayload(std::uint16_t typeWord)
{
    std::string payload(DiscoveryReplySize, '\0');
    WriteLe16(payload.data(), typeWord);
    return payload;
}

std::uint16_t DiscoveryTypeWord(std::string_view payload)
{
    if (payload.size() < 2) {
        return 0;
    }
    return ReadLe16(payload.data());
}

Message MakeReply(const Message& request, Status status, std::string macText, std::string payload)
{
    Message reply;
    reply.opcode = request.opcode;
    reply.reply = true;
    reply.status = status;
    reply.transactionId = request.transactionId;
    reply.macText = std::move(macText);
    reply.payload = status == Status::Ok ? std::move(payload) : std::string();
    return reply;
}

} // namespace devproto
