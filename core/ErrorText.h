#pragma once

#include <cerrno>
#include <string>
#include <string_view>

// The error model of the Qt-free code: a function that can fail returns false and, when
// the caller passed somewhere to put it, says why in one line.

// Puts text into *error (when error is not null) and returns false, so a failing path
// reads `return Fail(error, "why");`.
bool Fail(std::string* error, std::string text);

// "what: <the system's reason for err>", for a failed system call.
[[nodiscard]] std::string ErrnoText(std::string_view what, int err = errno);

// Fail with ErrnoText(what) of the current errno.
bool FailErrno(std::string* error, std::string_view what);
