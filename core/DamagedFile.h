#pragma once

#include <string>
#include <string_view>

// Keeping a data file that did not load whole, so that the next save, which writes only
// what loaded, cannot destroy what the user had. The kept file lies beside the file's
// final target as "<name>.damaged-YYYYMMDD-HHMMSS" (local time; "-2", "-3" ... added
// when that name is taken).

// Copies the bytes read from path; the file itself stays where it is. A copy of the
// same bytes kept earlier is named instead of a new one, so a file that stays damaged
// does not leave a copy at every start. *keptPath: where the bytes are kept.
[[nodiscard]] bool KeepDamagedCopy(const std::string& path, std::string_view bytes,
                                   std::string* keptPath, std::string* error = nullptr);

// Renames the file itself, for one that was not read at all (too large).
[[nodiscard]] bool MoveDamagedFile(const std::string& path, std::string* keptPath,
                                   std::string* error = nullptr);
