/*
 * Gives the fields of a ConverterSettings block names, so that they can be read and assigned as
 * text. One table, Keys, ties each name to a kind and to the accessor for its field; SettingText
 * and AssignSetting look the name up there and then switch on the kind. Assigning is stricter than
 * reading: a value is checked in full before the block changes, so a refused one leaves it as it
 * was. A new setting of an existing kind needs only a new row in Keys, while a new kind needs a
 * case in both switches.
 */
#include "devices/SettingKeys.h"

#include "core/ErrorText.h"
#include "devices/AddressText.h"
#include "devices/IntegerText.h"
#include "devices/SettingChoices.h"

#include <algorithm>
#include <array>
#include <charconv>

namespace fields {
namespace {

// Selects how a value is checked and shown, and also which accessor of the row is used: Address
// goes through text, Fixed through neither, and the others through number.
enum class Kind
{
    Address,
    Integer,
    Dhcp,
    WorkMode,
    TarvikMode,
    BaudRate,
    Fixed,
};

// One row of the settings table. The accessor that the kind does not use is null, so the kind must
// be checked before either is called.
struct Key
{
    std::string_view name;
    Kind kind;
    // The record's field: an address text or an integer (or neither, for a fixed value).
    char* (*text)(ConverterSettings&);
    std::size_t textWidth;
    std::int32_t* (*number)(ConverterSettings&);
    // The one value a fixed setting has, and the other words for it.
    std::string_view fixed;
    std::string_view fixedAlias;
};

// The member is a template argument, so each instance is an ordinary function whose address fits
// the text pointer of a row, and the array field decays to its first byte.
template <auto Member> char* TextOf(ConverterSettings& block)
{
    return block.*Member;
}

template <auto Member> std::int32_t* NumberOf(ConverterSettings& block)
{
    return &(block.*Member);
}

constexpr std::size_t AddressWidth = sizeof ConverterSettings::ipText;

// The order of the rows is the order in which SettingKeys and the unknown-setting message list the
// names. A row must fill in the accessor its kind calls, and an Address field must have room for
// the 16 bytes WriteAddressText may write.
const std::array Keys{
    Key{"ip", Kind::Address, TextOf<&ConverterSettings::ipText>, AddressWidth, nullptr, {}, {}},
    Key{"mask", Kind::Address, TextOf<&ConverterSettings::maskText>, AddressWidth, nullptr, {}, {}},
    Key{"gateway",
        Kind::Address,
        TextOf<&ConverterSettings::gatewayText>,
        sizeof ConverterSettings::gatewayText,
        nullptr,
        {},
        {}},
    Key{"dhcp", Kind::Dhcp, nullptr, 0, NumberOf<&ConverterSettings::dhcpOff>, {}, {}},
    Key{"mode", Kind::WorkMode, nullptr, 0, NumberOf<&ConverterSettings::workMode>, {}, {}},
    Key{"local-port", Kind::Integer, nullptr, 0, NumberOf<&ConverterSettings::localPort>, {}, {}},
    Key{"remote-ip",
        Kind::Address,
        TextOf<&ConverterSettings::remoteIpText>,
        AddressWidth,
        nullptr,
        {},
        {}},
    Key{"remote-port", Kind::Integer, nullptr, 0, NumberOf<&ConverterSettings::remotePort>, {}, {}},
    Key{"tarvik-mode",
        Kind::TarvikMode,
        nullptr,
        0,
        NumberOf<&ConverterSettings::tarvikMode>,
        {},
        {}},
    Key{"baud", Kind::BaudRate, nullptr, 0, NumberOf<&ConverterSettings::baudRate>, {}, {}},
    Key{"data-bits", Kind::Fixed, nullptr, 0, nullptr, "8", "8"},
    Key{"parity", Kind::Fixed, nullptr, 0, nullptr, "none", "无"},
    Key{"stop-bits", Kind::Fixed, nullptr, 0, nullptr, "1", "1"},
    Key{"byte-timeout",
        Kind::Integer,
        nullptr,
        0,
        NumberOf<&ConverterSettings::byteTimeoutMs>,
        {},
        {}},
    Key{"max-packet",
        Kind::Integer,
        nullptr,
        0,
        NumberOf<&ConverterSettings::maxPacketLength>,
        {},
        {}},
};

// Must stay below Keys: objects in one source file are initialised in order of definition, and
// this one copies its names from there. The names are views of string literals, so they stay
// valid.
const std::array<std::string_view, Keys.size()> KeyNames = [] {
    std::array<std::string_view, Keys.size()> names{};
    std::ranges::transform(Keys, names.begin(), &Key::name);
    return names;
}();

const Key* FindKey(std::string_view name)
{
    const auto found = std::ranges::find(Keys, name, &Key::name);
    // The match is exact and case-sensitive. The pointer returned leads into the static table and
    // needs no freeing.
    return found == Keys.end() ? nullptr : &*found;
}

bool ParseWholeInteger(std::string_view text, std::int32_t* value)
{
    // from_chars accepts a leading minus but not a plus.
    if (text.starts_with('+')) {
        text.remove_prefix(1);
    }
    const auto [rest, status] = std::from_chars(text.data(), text.data() + text.size(), *value);
    // The number must use up the whole text: "80abc" is refused here, though ParseInteger reads it
    // as 80. A number beyond 32 bits is refused as well, not clamped.
    return !text.empty() && status == std::errc() && rest == text.data() + text.size();
}

std::string ChoiceList(std::span<const std::string_view> choices)
{
    std::string list;
    for (std::string_view choice : choices) {
        // Quotes each choice and puts a comma before all but the first, as in "ENABLE", "DISABLE".
        list += (list.empty() ? "" : ", ") + std::string("\"") + std::string(choice) + "\"";
    }
    return list;
}

// Builds messages such as baud=14400: followed by the reason, and returns what Fail returns so
// that callers can pass it straight on.
bool Refuse(std::string* error, std::string_view key, std::string_view value, std::string why)
{
    return Fail(error, std::string(key) + "=" + std::string(value) + ": " + why);
}

} // namespace

std::span<const std::string_view> SettingKeys()
{
    return KeyNames;
}

bool IsNumericSetting(std::string_view name)
{
    const Key* key = FindKey(name);
    // The fixed data-bits and stop-bits do not count as numeric, although their values are digits.
    return key && (key->kind == Kind::Integer || key->kind == Kind::BaudRate);
}

// An unknown name gives false and leaves *text alone; a known one gives true even when the text
// comes out empty.
bool SettingText(const ConverterSettings& constBlock, std::string_view name, std::string* text)
{
    const Key* key = FindKey(name);
    if (!key) {
        return false;
    }
    // The accessors hand out writable fields; reading through them changes nothing.
    auto& block = const_cast<ConverterSettings&>(constBlock);
    switch (key->kind) {
    case Kind::Address: {
        std::uint32_t address = 0;
        *text = ReadAddressField(key->text(block), key->textWidth, &address)
                    ? FormatAddress(address)
                    : std::string();
        return true;
    }
    case Kind::Integer:
    case Kind::BaudRate:
        *text = FormatInteger(*key->number(block));
        return true;
    case Kind::Dhcp:
        *text = DhcpText(*key->number(block));
        return true;
    // A stored mode that is not among the choices gives an empty text.
    case Kind::WorkMode:
        *text = WorkModeText(*key->number(block));
        return true;
    case Kind::TarvikMode:
        *text = *key->number(block) != 0 ? "on" : "off";
        return true;
    case Kind::Fixed:
        *text = key->fixed;
        return true;
    }
    return false;
}

bool AssignSetting(ConverterSettings& block, std::string_view name, std::string_view value,
                   std::string* error)
{
    const Key* key = FindKey(name);
    if (!key) {
        return Fail(error, "unknown setting '" + std::string(name) +
                               "'; the settings are: " + ChoiceList(KeyNames));
    }
    switch (key->kind) {
    case Kind::Address: {
        std::uint32_t address = 0;
        // An empty value skips the parser and leaves the address at 0, so it is written as
        // 0.0.0.0.
        if (!value.empty() && !ParseStrictAddress(value, &address)) {
            return Refuse(error, name, value, "not an IPv4 address of four numbers 0 to 255");
        }
        WriteAddressText(key->text(block), address);
        return true;
    }
    case Kind::Integer: {
        // Parsed into a local first, so that the record changes only once the whole value is
        // accepted.
        std::int32_t number = 0;
        if (!ParseWholeInteger(value, &number)) {
            return Refuse(error, name, value, "not a whole decimal number");
        }
        *key->number(block) = number;
        return true;
    }
    case Kind::BaudRate: {
        std::int32_t speed = 0;
        // The speed must be a number and also be listed: 9600 passes, while 14400 is refused with
        // the list of speeds.
        if (!ParseWholeInteger(value, &speed) || !IsListedBaudRate(speed)) {
            std::string speeds;
            for (std::int32_t listed : BaudRates()) {
                speeds += (speeds.empty() ? "" : ", ") + FormatInteger(listed);
            }
            return Refuse(error, name, value, "the speeds are " + speeds);
        }
        *key->number(block) = speed;
        return true;
    }
    case Kind::Dhcp:
        // Writes straight into the record, which is fine because the field is set only when the
        // text matches.
        if (!DhcpOffFromText(value, key->number(block))) {
            return Refuse(error, name, value,
                          "the choices are " + ChoiceList({{DhcpEnabledText, DhcpDisabledText}}));
        }
        return true;
    case Kind::WorkMode:
        if (!WorkModeFromText(value, key->number(block))) {
            // The names come from WorkModeText, so the message uses the same spelling that the
            // check accepts.
            return Refuse(error, name, value,
                          "the choices are " + ChoiceList({{WorkModeText(WorkModeTcpServer),
                                                            WorkModeText(WorkModeTcpClient),
                                                            WorkModeText(WorkModeUdp)}}));
        }
        return true;
    case Kind::TarvikMode:
        if (value != "on" && value != "off") {
            return Refuse(error, name, value, "the choices are \"on\", \"off\"");
        }
        *key->number(block) = value == "on" ? 1 : 0;
        return true;
    case Kind::Fixed:
        // Nothing is written for a fixed setting; naming the value it already has simply succeeds.
        // For parity both "none" and its alias are accepted.
        if (value != key->fixed && value != key->fixedAlias) {
            return Refuse(error, name, value,
                          "the device always runs with " + std::string(key->fixed) +
                              "; its settings hold no other value");
        }
        return true;
    }
    return false;
}

} // namespace fields
