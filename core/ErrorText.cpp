/*
 * Builds one-line error messages and the false that goes with them; FailErrno must run before
 * another call changes errno.
 */
#include "core/ErrorText.h"

#include <cstring>

bool Fail(std::string* error, std::string text)
{
    if (error) {
        *error = std::move(text);
    }
    return false;
}

std::string ErrnoText(std::string_view what, int err)
{
    std::string text(what);
    text += ": ";
    text += std::strerror(err);
    return text;
}

bool FailErrno(std::string* error, std::string_view what)
{
    return Fail(error, ErrnoText(what, errno));
}
