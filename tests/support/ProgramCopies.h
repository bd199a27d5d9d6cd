#pragma once

#include <string>
#include <vector>

// Copies of the built programs (BuiltProgram) in folder, made with mode 0755, for a
// test that runs them as another user: the checkout may lie where only its owner can
// enter (a 0700 home, mktemp -d), while folder lies where that user can. Point
// PELRIN_BIN_DIR at folder in the process that becomes the other user. False, with
// *error saying why, when a copy fails.
[[nodiscard]] bool CopyBuiltPrograms(const std::vector<std::string>& names,
                                     const std::string& folder, std::string* error);
