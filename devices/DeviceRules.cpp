/*
 * Judges the values of a settings block and the texts of names and passwords, answering with the
 * broken rule or with nothing. CheckSetting picks the rule for a key; AssignSetting runs it on a
 * trial copy before it commits, and CheckChanges runs it on the keys whose shown value differs
 * between two blocks. Names and passwords share CheckText and differ there in the byte limit and
 * in whether control characters are refused. No state is kept between calls, and AssignSetting is
 * the one function that writes to a caller's block.
 */
#include "devices/DeviceRules.h"

#include "core/ErrorText.h"
#include "core/GbkText.h"
#include "core/Ipv4Text.h"
#include "devices/AddressText.h"
#include "devices/DeviceNameTable.h"
#include "devices/DeviceRecords.h"
#include "devices/SettingKeys.h"

#include <bit>

namespace devrules {
namespace {

std::optional<std::uint32_t> Address(const char* field, std::size_t width)
{
    std::uint32_t address = 0;
    if (!fields::ReadAddressField(field, width, &address)) {
        return std::nullopt;
    }
    return address;
}

bool IsHost(std::uint32_t address)
{
    return address != 0 && !netaddr::IsMulticast(address) && !netaddr::IsReserved(address);
}

// Ones from the top, then zeros; at least one of each.
bool IsNetmask(std::uint32_t mask)
{
    return mask != 0 && mask != 0xFFFFFFFFu && std::countl_one(mask) + std::countr_zero(mask) == 32;
}

// Both ends are allowed values: with PortMax as the upper end 65535 passes and 65536 returns the
// rule.
std::optional<Rule> Within(std::int32_t value, std::int32_t min, std::int32_t max, Rule rule)
{
    return value < min || value > max ? std::optional(rule) : std::nullopt;
}

std::optional<Rule> CheckDeviceAddress(const ConverterSettings& block)
{
    const auto ip = Address(block.ipText, sizeof block.ipText);
    if (!ip || !IsHost(*ip)) {
        return Rule::HostAddress;
    }
    // Below a /31 the subnet's first and last addresses name the subnet, not a host.
    const auto mask = Address(block.maskText, sizeof block.maskText);
    // A mask that is unreadable or no netmask skips the edge test here; it is refused under its
    // own key, "mask".
    if (mask && IsNetmask(*mask) && std::countr_zero(*mask) >= 2) {
        const std::uint32_t host = *ip & ~*mask;
        if (host == 0 || host == ~*mask) {
            return Rule::SubnetEdge;
        }
    }
    return std::nullopt;
}

// The result flag is dropped because the callers pass "mask", a key from SettingKeys or one that
// fields::AssignSetting has just accepted.
std::string Shown(const ConverterSettings& block, std::string_view key)
{
    std::string text;
    static_cast<void>(fields::SettingText(block, key, &text));
    return text;
}

// The code points of a UTF-8 text; false for bytes that are no UTF-8.
template <typename Visit> bool EachCodePoint(std::string_view text, Visit visit)
{
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // The lead byte sets the length. 0 marks bytes that cannot begin a character: continuation
        // bytes (0x80 to 0xBF), the overlong leads 0xC0 and 0xC1, and leads from 0xF5 up, which
        // would pass U+10FFFF.
        const std::size_t length = lead < 0x80   ? 1
                                   : lead < 0xC2 ? 0
                                   : lead < 0xE0 ? 2
                                   : lead < 0xF0 ? 3
                                   : lead < 0xF5 ? 4
                                                 : 0;
        // Must come before the inner loop, which reads length - 1 further bytes; a sequence cut
        // off at the end of the text is refused here.
        if (length == 0 || i + length > text.size()) {
            return false;
        }
        // Keeps the payload bits of the lead byte: five, four or three for lengths 2, 3 and 4. E4
        // BD A0 starts as 4, becomes 0x13D, then 0x4F60.
        char32_t code = length == 1 ? lead : lead & (0x7Fu >> length);
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0u) != 0x80u) {
                return false;
            }
            code = (code << 6) | (next & 0x3Fu);
        }
        visit(code);
        i += length;
    }
    return true;
}

// The size is measured last, on a text known to fit GBK, and in GBK bytes: a Chinese character of
// three UTF-8 bytes counts as two, so eight of them fill a 16-byte password.
std::optional<TextRule> CheckText(std::string_view utf8, std::size_t maxBytes, bool controls)
{
    bool control = false;
    if (!EachCodePoint(utf8, [&control](char32_t code) {
            // Tested on code points, not bytes: 0x80 to 0x9F also occur as continuation bytes of
            // ordinary characters.
            control = control || code < 0x20 || (code >= 0x7F && code <= 0x9F);
        })) {
        return TextRule::OutsideCodePage;
    }
    if (controls && control) {
        return TextRule::ControlCharacter;
    }
    if (!gbk::FitsGbk(utf8)) {
        return TextRule::OutsideCodePage;
    }
    if (gbk::FromUtf8(utf8).size() > maxBytes) {
        return TextRule::TooLong;
    }
    return std::nullopt;
}

} // namespace

// Reads the value from the block, so a new value has to be stored there before it can be judged.
// Only "ip" looks at a second field, the mask; the gateway is not compared with the subnet.
std::optional<Rule> CheckSetting(const ConverterSettings& block, std::string_view key)
{
    if (key == "local-port") {
        return Within(block.localPort, PortMin, PortMax, Rule::Port);
    }
    if (key == "remote-port") {
        return Within(block.remotePort, PortMin, PortMax, Rule::Port);
    }
    if (key == "byte-timeout") {
        return Within(block.byteTimeoutMs, 0, ByteTimeoutMaxMs, Rule::ByteTimeout);
    }
    if (key == "max-packet") {
        return Within(block.maxPacketLength, 0, PacketLengthMax, Rule::PacketLength);
    }
    if (key == "ip") {
        return CheckDeviceAddress(block);
    }
    if (key == "remote-ip") {
        const auto remote = Address(block.remoteIpText, sizeof block.remoteIpText);
        return remote && IsHost(*remote) ? std::nullopt : std::optional(Rule::HostAddress);
    }
    if (key == "gateway") {
        const auto gateway = Address(block.gatewayText, sizeof block.gatewayText);
        return gateway && (*gateway == 0 || IsHost(*gateway)) ? std::nullopt
                                                              : std::optional(Rule::Gateway);
    }
    if (key == "mask") {
        const auto mask = Address(block.maskText, sizeof block.maskText);
        return mask && IsNetmask(*mask) ? std::nullopt : std::optional(Rule::Netmask);
    }
    return std::nullopt;
}

bool AssignSetting(ConverterSettings& block, std::string_view key, std::string_view value,
                   std::string* error)
{
    // Conversion and rule both work on this copy, so a refusal by either leaves the caller's block
    // untouched. Only the given key is judged: a new mask does not have the address judged again,
    // as it does in CheckChanges.
    ConverterSettings assigned = block;
    if (!fields::AssignSetting(assigned, key, value, error)) {
        return false;
    }
    if (const auto rule = CheckSetting(assigned, key)) {
        return Fail(error, RefusalText({std::string(key), Shown(assigned, key), *rule}));
    }
    block = assigned;
    return true;
}

std::vector<Refusal> CheckChanges(const ConverterSettings& before, const ConverterSettings& after)
{
    std::vector<Refusal> refusals;
    const bool maskChanged = Shown(before, "mask") != Shown(after, "mask");
    for (std::string_view key : fields::SettingKeys()) {
        const bool changed =
            Shown(before, key) != Shown(after, key) || (key == "ip" && maskChanged);
        if (!changed) {
            continue;
        }
        if (const auto rule = CheckSetting(after, key)) {
            refusals.push_back({std::string(key), Shown(after, key), *rule});
        }
    }
    return refusals;
}

std::string RuleText(Rule rule)
{
    switch (rule) {
    case Rule::Port:
        return "a port is " + std::to_string(PortMin) + " to " + std::to_string(PortMax);
    case Rule::ByteTimeout:
        return "the byte timeout is 0 to " + std::to_string(ByteTimeoutMaxMs) + " ms";
    case Rule::PacketLength:
        return "the packet length is 0 to " + std::to_string(PacketLengthMax) + " bytes";
    case Rule::HostAddress:
        return "not the address of one host (0.0.0.0, multicast and broadcast addresses name "
               "none)";
    case Rule::SubnetEdge:
        return "the network or broadcast address of the device's own subnet (see its mask)";
    case Rule::Gateway:
        return "a gateway is the address of one host, or 0.0.0.0 for none";
    case Rule::Netmask:
        return "not a subnet mask (ones, then zeros: 255.255.255.0)";
    }
    // Reached only by a value outside the enumeration; a new rule needs its own case above, or its
    // refusals carry no reason.
    return {};
}

std::string RefusalText(const Refusal& refusal)
{
    return refusal.key + "=" + refusal.value + ": " + RuleText(refusal.rule);
}

std::optional<TextRule> CheckName(std::string_view utf8)
{
    return CheckText(utf8, DeviceNameMaxBytes, true);
}

// Passing false leaves out the control character test that CheckName asks for; malformed UTF-8 is
// still refused.
std::optional<TextRule> CheckPassword(std::string_view utf8)
{
    return CheckText(utf8, DevicePasswordMaxBytes, false);
}

std::string TextRuleText(TextRule rule, std::size_t maxBytes)
{
    switch (rule) {
    case TextRule::ControlCharacter:
        return "holds a control character (a line end, a tab, an escape)";
    case TextRule::OutsideCodePage:
        return "holds characters that GBK cannot store";
    case TextRule::TooLong:
        return "is longer than the " + std::to_string(maxBytes) + " bytes it has in GBK";
    }
    return {};
}

std::string ToGbk(std::string_view utf8)
{
    return gbk::FromUtf8(utf8);
}

} // namespace devrules
