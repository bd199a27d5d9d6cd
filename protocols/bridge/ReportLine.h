#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// One line of a program's report to whoever started it: an event word, then key=value
// fields, separated by single spaces, ended by a newline:
//   connected peer=127.0.0.1:4001 retries=3
// Event and keys are lowercase letters, digits and '-'. In values every byte up to the
// space, '%' and DEL are written as %XX (hex), so a value never holds a space or a line
// break. A line is at most MaxReportLine bytes with its newline: a pipe takes that in
// one piece, so a line is never torn between writers or by a full pipe.

inline constexpr std::size_t MaxReportLine = 1024;

struct ReportLine
{
    std::string event;
    std::vector<std::pair<std::string, std::string>> fields;

    // The value of the first field with this key, or an empty view.
    [[nodiscard]] std::string_view Field(std::string_view key) const;
};

using ReportField = std::pair<std::string_view, std::string_view>;

// The line with its newline. A value that would not fit is cut short (never inside an
// escape); fields after it are left out.
[[nodiscard]] std::string FormatReportLine(std::string_view event,
                                           std::initializer_list<ReportField> fields);

// Reads one line, without its newline. False when it is not such a line (the caller
// skips it).
[[nodiscard]] bool ParseReportLine(std::string_view text, ReportLine& line);
