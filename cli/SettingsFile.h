#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// The settings file of export and import: show --json's object with a "version" member
// first. Import reads its "settings" member; the others say where the file came from.
namespace settingsfile {

// The version export writes and import reads.
constexpr int FormatVersion = 1;

// A settings file is well below a kilobyte; anything beyond this bound is no such file.
constexpr std::size_t MaxBytes = 64 * 1024;

// One setting of the file: a key of set and its value as set takes it.
struct Setting
{
    std::string key;
    std::string value;
};

// The settings of a file's text, each checked as set checks its KEY=VALUE (a numeric
// setting as a JSON number, every other one as a string). False with *error holding
// every fault, one line each, "line L, column C: what is wrong".
[[nodiscard]] bool Read(std::string_view text, std::vector<Setting>* settings, std::string* error);

} // namespace settingsfile
