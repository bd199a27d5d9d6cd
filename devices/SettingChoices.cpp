/*
 * Maps the texts of the pick-list settings to their stored numbers and back. Work modes go through
 * one table that serves both directions, so a mode added there is known to both at once. Texts
 * must match exactly, including case, and a text that does not match leaves the caller's number as
 * it was.
 */
#include "devices/SettingChoices.h"

#include "platform/setting/setting.h"

#include <algorithm>
#include <array>

namespace fields {
namespace {

struct WorkModeChoice
{
    std::string_view text;
    std::int32_t workMode;
};

constexpr std::array WorkModeChoices{
    WorkModeChoice{"TCP Server", WorkModeTcpServer},
    WorkModeChoice{"TCP Client", WorkModeTcpClient},
    WorkModeChoice{"UDP", WorkModeUdp},
};

// The array size is written out, so adding a speed means raising the 9 as well.
constexpr std::array<std::int32_t, 9> BaudRateChoices{600,   1200,  2400,  4800,  9600,
                                                      19200, 38400, 57600, 115200};

} // namespace

bool DhcpOffFromText(std::string_view text, std::int32_t* dhcpOff)
{
    if (text == DhcpEnabledText) {
        *dhcpOff = 0;
        return true;
    }
    if (text == DhcpDisabledText) {
        *dhcpOff = 1;
        return true;
    }
    return false;
}

std::string_view DhcpText(std::int32_t dhcpOff)
{
    // Any non-zero value reads as disabled: a stored 5 shows as "DISABLE", and assigning that text
    // back stores 1.
    return dhcpOff != 0 ? DhcpDisabledText : DhcpEnabledText;
}

bool WorkModeFromText(std::string_view text, std::int32_t* workMode)
{
    for (const WorkModeChoice& choice : WorkModeChoices) {
        if (choice.text == text) {
            *workMode = choice.workMode;
            return true;
        }
    }
    return false;
}

std::string_view WorkModeText(std::int32_t workMode)
{
    for (const WorkModeChoice& choice : WorkModeChoices) {
        if (choice.workMode == workMode) {
            return choice.text;
        }
    }
    // An empty view lets callers tell an unknown mode from a listed one, since no choice has an
    // empty text.
    return {};
}

std::span<const std::int32_t> BaudRates()
{
    return BaudRateChoices;
}

bool IsListedBaudRate(std::int32_t baudRate)
{
    return std::ranges::find(BaudRateChoices, baudRate) != BaudRateChoices.end();
}

} // namespace fields
