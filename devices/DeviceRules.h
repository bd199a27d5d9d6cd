#pragma once

#include "platform/setting/setting.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Every rule about a value a device is given, for the window and pelrinctl alike: the
// bounds of each setting as the record holds it and the device can use it, the names and
// passwords that the files and the device can keep. The front ends convert their texts
// first (the dialog's 80abc is 80, pelrinctl's whole numbers) and then ask here.
namespace devrules {

// The rule a value breaks.
enum class Rule
{
    Port,         // a TCP or UDP port: 1 to 65535
    ByteTimeout,  // 0 to ByteTimeoutMaxMs milliseconds
    PacketLength, // 0 to PacketLengthMax bytes
    HostAddress,  // one host: not 0.0.0.0, no multicast, no 240.0.0.0/4 (the broadcast)
    SubnetEdge,   // the device's address is its subnet's network or broadcast address
    Gateway,      // 0.0.0.0 (no gateway) or one host
    Netmask,      // ones then zeros, 0.0.0.0 and 255.255.255.255 excluded
};

constexpr std::int32_t PortMin = 1;
constexpr std::int32_t PortMax = 65535;
constexpr std::int32_t ByteTimeoutMaxMs = 65535;
constexpr std::int32_t PacketLengthMax = 65535;

// A setting (by its key, SettingKeys) whose value breaks a rule.
struct Refusal
{
    std::string key;
    std::string value; // as the dialog shows it
    Rule rule;
};

// The rule the value of key in block breaks, if any (the device's address is judged
// with the block's mask). Keys that have no rule beyond their choices pass.
[[nodiscard]] std::optional<Rule> CheckSetting(const ConverterSettings& block,
                                               std::string_view key);

// Puts one value of a setting (by its key) into the block as fields::AssignSetting
// does, and holds it to the setting's rule: a refused value leaves the block as it was,
// with *error saying why ("local-port=70000: a port is 1 to 65535").
[[nodiscard]] bool AssignSetting(ConverterSettings& block, std::string_view key,
                                 std::string_view value, std::string* error);

// Every setting whose value after differs from before and breaks a rule, in the
// dialog's order: a value the user did not touch (a field the mode disables, one a
// device came with) is the device's own affair. A changed mask judges the address again.
[[nodiscard]] std::vector<Refusal> CheckChanges(const ConverterSettings& before,
                                                const ConverterSettings& after);

// "a port is 1 to 65535", ...
[[nodiscard]] std::string RuleText(Rule rule);
// "local-port=70000: a port is 1 to 65535"
[[nodiscard]] std::string RefusalText(const Refusal& refusal);

// What a device's local name or password may not hold.
enum class TextRule
{
    ControlCharacter, // C0, DEL or C1: a line end or an escape would reach every terminal
    OutsideCodePage,  // a character GBK cannot hold (an emoji), or text that is no UTF-8
    TooLong,          // more GBK bytes than its field keeps
};

// A local name, UTF-8: GBK characters only, no control characters, at most
// DeviceNameMaxBytes in GBK.
[[nodiscard]] std::optional<TextRule> CheckName(std::string_view utf8);
// A password, UTF-8: GBK characters only, at most DevicePasswordMaxBytes in GBK.
[[nodiscard]] std::optional<TextRule> CheckPassword(std::string_view utf8);

// "holds a control character", ...; maxBytes for TooLong.
[[nodiscard]] std::string TextRuleText(TextRule rule, std::size_t maxBytes);

// The GBK bytes of a text that passed its check: never a '?' in place of a character.
[[nodiscard]] std::string ToGbk(std::string_view utf8);

} // namespace devrules
