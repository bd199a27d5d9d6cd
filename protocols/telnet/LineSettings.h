#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The settings of a serial line that a remote serial port can be asked to take: speed in
// bit/s (any value, not only the standard ones), data bits, parity, stop bits and flow
// control.
struct LineSettings
{
    enum class Parity : std::uint8_t
    {
        None,
        Odd,
        Even,
        Mark,
        Space,
    };
    enum class Flow : std::uint8_t
    {
        None,
        XonXoff,
        Hardware, // RTS/CTS
    };

    std::uint32_t baud = 0;
    std::uint8_t dataBits = 8;
    Parity parity = Parity::None;
    std::uint8_t stopBits = 1;
    Flow flow = Flow::None;

    bool operator==(const LineSettings&) const = default;

    // "57600 8N2 RTS/CTS": what a log line shows.
    [[nodiscard]] std::string Describe() const;
};

// Reads a terminal's settings (termios2, so speeds beyond the B constants are exact).
[[nodiscard]] bool ReadLineSettings(int fd, LineSettings& settings, std::string* error = nullptr);

// Gives a terminal the speed, stop bits and hardware flow control of settings and keeps
// everything else it has: its data path (raw, 8 bits, no software flow control) does not
// change, so a program reading it sees what the other side asked for without its bytes
// being touched.
[[nodiscard]] bool ShowLineSettings(int fd, const LineSettings& settings,
                                    std::string* error = nullptr);

// The one-line text form "speed 57600 data 8 parity none stop 2 flow rtscts", and back.
// Parsing accepts the fields in any order, ignores words it does not know and fails on a
// value out of range.
[[nodiscard]] std::string FormatLineSettings(const LineSettings& settings);
[[nodiscard]] bool ParseLineSettings(std::string_view text, LineSettings& settings);
