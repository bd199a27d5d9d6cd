#pragma once

#include <string>
#include <vector>

// A table printed as aligned columns: a header row, then one row per record, each
// column as wide as its widest cell (double-width characters count twice).
class TextTable
{
public:
    explicit TextTable(std::vector<std::string> header);

    // Control characters of a cell are shown escaped (\x1B), never sent raw.
    void AddRow(std::vector<std::string> cells);
    // The lines, each ending in '\n'; trailing spaces are left off.
    [[nodiscard]] std::string Text() const;

private:
    std::vector<std::vector<std::string>> m_rows;
};
