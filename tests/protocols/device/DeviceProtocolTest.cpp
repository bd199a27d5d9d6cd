#include "protocols/device/DeviceProtocol.h"

#include <gtest/gtest.h>

namespace {

using devproto::Message;
using devproto::Opcode;
using devproto::Status;

Message Request(Opcode opcode, std::string payload = {})
{
    Message m;
    m.opcode = opcode;
    m.transactionId = 0x11223344;
    m.macText = opcode == Opcode::Discover ? "" : "02-50-4C-00-00-01";
    m.payload = std::move(payload);
    return m;
}

TEST(DeviceProtocol, EveryKindRoundTrips)
{
    const std::string settings(devproto::SettingsSize, '\x5A');
    const std::vector<Message> messages = {
        Request(Opcode::Discover),
        devproto::MakeReply(Request(Opcode::Discover), Status::Ok, "AA",
                            devproto::MakeDiscoveryPayload(534)),
        Request(Opcode::GetSettings),
        devproto::MakeReply(Request(Opcode::GetSettings), Status::Ok, "AA", settings),
        Request(Opcode::SetSettings, settings),
        devproto::MakeReply(Request(Opcode::SetSettings), Status::Refused, "AA"),
        Request(Opcode::GetPassword),
        devproto::MakeReply(Request(Opcode::GetPassword), Status::Ok, "AA",
                            devproto::MakePasswordField("0123456789abcdef")),
        Request(Opcode::SetPassword, devproto::MakePasswordField("")),
        Request(Opcode::Reset),
        devproto::MakeReply(Request(Opcode::Reset), Status::Ok, "AA"),
    };
    for (const Message& m : messages) {
        const std::string bytes = devproto::Encode(m);
        Message decoded;
        std::string error;
        ASSERT_TRUE(devproto::Decode(bytes.data(), bytes.size(), &decoded, &error))
            << static_cast<int>(m.opcode) << " reply " << m.reply << ": " << error;
        EXPECT_EQ(decoded.opcode, m.opcode);
        EXPECT_EQ(decoded.reply, m.reply);
        EXPECT_EQ(decoded.status, m.status);
        EXPECT_EQ(decoded.transactionId, m.transactionId);
        EXPECT_EQ(decoded.macText, m.macText);
        EXPECT_EQ(decoded.payload, m.payload);
    }
}

TEST(DeviceProtocol, HeaderLayoutIsLittleEndian)
{
    const std::string bytes = devproto::Encode(Request(Opcode::GetSettings));
    ASSERT_EQ(bytes.size(), devproto::HeaderSize);
    EXPECT_EQ(bytes.substr(0, 4), "PLRN");
    EXPECT_EQ(bytes[4], 1);
    EXPECT_EQ(bytes[5], 0x02);
    EXPECT_EQ(bytes.substr(8, 4), std::string("\x44\x33\x22\x11", 4));
    EXPECT_EQ(bytes.substr(12, 17), "02-50-4C-00-00-01");
    EXPECT_EQ(devproto::DiscoveryTypeWord(devproto::MakeDiscoveryPayload(0x0216)), 0x0216);
}

struct Damage
{
    const char* what;
    std::string (*make)();
};

std::string Valid()
{
    return devproto::Encode(devproto::MakeReply(Request(Opcode::GetPassword), Status::Ok,
                                                "02-50-4C-00-00-01",
                                                devproto::MakePasswordField("pw")));
}

std::string With(std::size_t offset, char byte)
{
    std::string bytes = Valid();
    bytes[offset] = byte;
    return bytes;
}

const Damage Damages[] = {
    {"empty", [] { return std::string(); }},
    {"header cut", [] { return Valid().substr(0, 31); }},
    {"payload cut", [] { return Valid().substr(0, Valid().size() - 1); }},
    {"one byte too many", [] { return Valid() + '\0'; }},
    {"magic", [] { return With(0, 'X'); }},
    {"version", [] { return With(4, 2); }},
    {"unknown kind", [] { return With(5, static_cast<char>(0x87)); }},
    {"kind zero", [] { return With(5, 0); }},
    {"status out of range", [] { return With(6, 3); }},
    {"reserved byte", [] { return With(7, 1); }},
    {"MAC without NUL",
     [] {
         std::string b = Valid();
         b.replace(12, 20, std::string(20, 'A'));
         return b;
     }},
    {"MAC junk after NUL", [] { return With(31, 'Z'); }},
    {"MAC with a space", [] { return With(14, ' '); }},
    {"MAC empty in a reply",
     [] {
         std::string b = Valid();
         b.replace(12, 20, std::string(20, '\0'));
         return b;
     }},
    {"password without NUL",
     [] {
         std::string b = Valid();
         b.replace(32, 17, std::string(17, 'p'));
         return b;
     }},
    {"password junk after NUL", [] { return With(32 + 16, 'x'); }},
    {"error reply with payload",
     [] {
         std::string b = Valid();
         b[6] = static_cast<char>(Status::Refused);
         return b;
     }},
    {"status in a request",
     [] {
         std::string b = devproto::Encode(Request(Opcode::Reset));
         b[6] = 1;
         return b;
     }},
    {"discovery request naming a MAC",
     [] {
         Message m = Request(Opcode::Discover);
         m.macText = "AA";
         return devproto::Encode(m);
     }},
    {"discovery reply reserved bytes",
     [] {
         std::string b = devproto::Encode(devproto::MakeReply(
             Request(Opcode::Discover), Status::Ok, "AA", devproto::MakeDiscoveryPayload(1)));
         b[35] = 1;
         return b;
     }},
};

TEST(DeviceProtocol, DamagedDatagramsAreRejected)
{
    Message ok;
    const std::string valid = Valid();
    ASSERT_TRUE(devproto::Decode(valid.data(), valid.size(), &ok));
    for (const Damage& d : Damages) {
        const std::string bytes = d.make();
        Message m;
        std::string error;
        EXPECT_FALSE(devproto::Decode(bytes.data(), bytes.size(), &m, &error)) << d.what;
        EXPECT_FALSE(error.empty()) << d.what;
    }
}

TEST(DeviceProtocol, PasswordFieldHoldsSixteenBytesAtMost)
{
    EXPECT_EQ(devproto::MakePasswordField("0123456789abcdefXYZ"),
              std::string("0123456789abcdef") + '\0');
    std::string password;
    ASSERT_TRUE(devproto::ReadPasswordField(devproto::MakePasswordField(""), &password));
    EXPECT_EQ(password, "");
    EXPECT_FALSE(devproto::ReadPasswordField("short", &password));
}

} // namespace
