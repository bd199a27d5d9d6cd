/*
 * Moves serial line settings between three forms: a terminal's termios2, the LineSettings struct,
 * and text. Reading turns the kernel's flag bits into fields. Writing first fetches the terminal's
 * current termios2 and changes only some bits of it, so the rest goes back as it came. The text
 * side formats the fields as key and value words and parses them back, using name tables indexed
 * by the enum values. Nothing is kept between calls.
 */
#include "protocols/telnet/LineSettings.h"

#include "core/ErrorText.h"

// termios2 comes from the kernel's own header, which cannot share a unit with <termios.h>.
#include <algorithm>
#include <asm/termbits.h>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <sys/ioctl.h>
#include <vector>

namespace {

bool Get(int fd, termios2& tio, std::string* error)
{
    // A signal can interrupt the ioctl, so EINTR alone is retried; any other failure leaves the
    // loop with errno still set for the error text.
    int rc;
    do {
        rc = ioctl(fd, TCGETS2, &tio);
    } while (rc != 0 && errno == EINTR);
    return rc == 0 || FailErrno(error, "reading the line settings");
}

// The speeds with a B constant of their own: a program that reads the line with
// cfgetospeed() sees those, not BOTHER.
constexpr struct
{
    std::uint32_t baud;
    unsigned code;
} StandardSpeeds[] = {
    {50, B50},           {75, B75},           {110, B110},         {134, B134},
    {150, B150},         {200, B200},         {300, B300},         {600, B600},
    {1200, B1200},       {1800, B1800},       {2400, B2400},       {4800, B4800},
    {9600, B9600},       {19200, B19200},     {38400, B38400},     {57600, B57600},
    {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000},
    {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000},
    {3500000, B3500000}, {4000000, B4000000},
};

// A rate without a table entry, such as 250000, gives BOTHER, which tells the kernel to take the
// number from the speed fields instead.
unsigned SpeedCode(std::uint32_t baud)
{
    for (const auto& speed : StandardSpeeds) {
        if (speed.baud == baud) {
            return speed.code;
        }
    }
    return BOTHER;
}

// Both name tables follow the order of their enums, because values are cast to indexes when
// formatting and back when parsing; reordering one side alone would change meanings silently.
constexpr std::string_view ParityNames[] = {"none", "odd", "even", "mark", "space"};
constexpr std::string_view FlowNames[] = {"none", "xonxoff", "rtscts"};

// The match is exact and case-sensitive. Without one, index is left at N, which is past the table.
template <std::size_t N>
bool NameIndex(std::string_view word, const std::string_view (&names)[N], std::size_t& index)
{
    for (index = 0; index < N; ++index) {
        if (names[index] == word) {
            return true;
        }
    }
    return false;
}

// The whole word must be decimal digits: "9600x" fails because parsing stops before the end, and
// 4294967296 fails as out of range. value may have been changed even when the result is false.
bool Number(std::string_view word, std::uint32_t& value)
{
    const char* end = word.data() + word.size();
    const auto [last, ec] = std::from_chars(word.data(), end, value);
    return !word.empty() && ec == std::errc() && last == end;
}

// The words are views into text, so they are valid only while its characters are.
std::vector<std::string_view> Words(std::string_view text)
{
    std::vector<std::string_view> words;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t start = text.find_first_not_of(" \t\r\n", pos);
        if (start == std::string_view::npos) {
            break;
        }
        // The last word may have no blank after it; npos is then cut down to the text's size.
        const std::size_t end = std::min(text.find_first_of(" \t\r\n", start), text.size());
        words.push_back(text.substr(start, end - start));
        pos = end;
    }
    return words;
}

} // namespace

std::string LineSettings::Describe() const
{
    // Indexed by Parity, so the letters keep the enum's order.
    static constexpr char ParityLetters[] = "NOEMS";
    std::string text = std::to_string(baud) + " " + std::to_string(dataBits) +
                       ParityLetters[static_cast<int>(parity)] + std::to_string(stopBits);
    if (flow == Flow::Hardware) {
        text += " RTS/CTS";
    } else if (flow == Flow::XonXoff) {
        text += " XON/XOFF";
    }
    return text;
}

bool ReadLineSettings(int fd, LineSettings& settings, std::string* error)
{
    termios2 tio{};
    if (!Get(fd, tio, error)) {
        return false;
    }
    settings.baud = tio.c_ospeed;
    switch (tio.c_cflag & CSIZE) {
    case CS5:
        settings.dataBits = 5;
        break;
    case CS6:
        settings.dataBits = 6;
        break;
    case CS7:
        settings.dataBits = 7;
        break;
    default:
        settings.dataBits = 8;
        break;
    }
    // PARENB is tested first because the other two bits only choose the kind of parity once it is
    // on. With CMSPAR, PARODD means mark rather than odd.
    if (!(tio.c_cflag & PARENB)) {
        settings.parity = LineSettings::Parity::None;
    } else if (tio.c_cflag & CMSPAR) {
        settings.parity =
            (tio.c_cflag & PARODD) ? LineSettings::Parity::Mark : LineSettings::Parity::Space;
    } else {
        settings.parity =
            (tio.c_cflag & PARODD) ? LineSettings::Parity::Odd : LineSettings::Parity::Even;
    }
    settings.stopBits = (tio.c_cflag & CSTOPB) ? 2 : 1;
    // Hardware flow control wins when both kinds are set, and either direction of XON/XOFF is
    // enough to report it.
    if (tio.c_cflag & CRTSCTS) {
        settings.flow = LineSettings::Flow::Hardware;
    } else if (tio.c_iflag & (IXON | IXOFF)) {
        settings.flow = LineSettings::Flow::XonXoff;
    } else {
        settings.flow = LineSettings::Flow::None;
    }
    return true;
}

bool ShowLineSettings(int fd, const LineSettings& settings, std::string* error)
{
    termios2 tio{};
    if (!Get(fd, tio, error)) {
        return false;
    }
    // The old speed codes must be cleared before the new one is ORed in, or the bits of both would
    // mix into another code.
    tio.c_cflag &= ~(CBAUD | (CBAUD << IBSHIFT) | CSTOPB | CRTSCTS);
    // Input speed 0 in the input field means "as the output speed".
    tio.c_cflag |= SpeedCode(settings.baud);
    tio.c_ospeed = tio.c_ispeed = settings.baud;
    if (settings.stopBits == 2) {
        tio.c_cflag |= CSTOPB;
    }
    if (settings.flow == LineSettings::Flow::Hardware) {
        tio.c_cflag |= CRTSCTS;
    }
    int rc;
    do {
        // TCSETS2 applies the change at once, without waiting for pending output or discarding
        // input.
        rc = ioctl(fd, TCSETS2, &tio);
    } while (rc != 0 && errno == EINTR);
    return rc == 0 || FailErrno(error, "setting the line settings");
}

std::string FormatLineSettings(const LineSettings& settings)
{
    return "speed " + std::to_string(settings.baud) + " data " + std::to_string(settings.dataBits) +
           " parity " + std::string(ParityNames[static_cast<int>(settings.parity)]) + " stop " +
           std::to_string(settings.stopBits) + " flow " +
           std::string(FlowNames[static_cast<int>(settings.flow)]);
}

bool ParseLineSettings(std::string_view text, LineSettings& settings)
{
    // Work goes on in a copy, so a failure leaves settings untouched and keys that are absent keep
    // their present values.
    LineSettings parsed = settings;
    const std::vector<std::string_view> words = Words(text);
    // Words are taken in pairs: an unknown key is passed over with its value, a last word without
    // a partner is ignored, and a repeated key takes its last value.
    for (std::size_t i = 0; i + 1 < words.size(); i += 2) {
        const std::string_view key = words[i];
        const std::string_view value = words[i + 1];
        std::uint32_t number = 0;
        std::size_t index = 0;
        if (key == "speed") {
            if (!Number(value, number) || number == 0) {
                return false;
            }
            parsed.baud = number;
        } else if (key == "data") {
            // The range is checked before narrowing to 8 bits; 264 would otherwise become 8.
            if (!Number(value, number) || number < 5 || number > 8) {
                return false;
            }
            parsed.dataBits = static_cast<std::uint8_t>(number);
        } else if (key == "stop") {
            if (!Number(value, number) || number < 1 || number > 2) {
                return false;
            }
            parsed.stopBits = static_cast<std::uint8_t>(number);
        } else if (key == "parity") {
            if (!NameIndex(value, ParityNames, index)) {
                return false;
            }
            // A found index is below the table's size, so the cast gives a real enumerator: "even"
            // is 2, Parity::Even.
            parsed.parity = static_cast<LineSettings::Parity>(index);
        } else if (key == "flow") {
            if (!NameIndex(value, FlowNames, index)) {
                return false;
            }
            parsed.flow = static_cast<LineSettings::Flow>(index);
        }
    }
    settings = parsed;
    return true;
}
