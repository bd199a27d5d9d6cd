#include "cli/PasswordInput.h"

#include "core/ErrorText.h"
#include "core/RegularFile.h"
#include "core/UniqueFd.h"

#include <cerrno>
#include <fcntl.h>
#include <string.h>
#include <termios.h>
#include <unistd.h>

namespace {

// A password file holds a few short lines; anything larger is no password file.
constexpr std::size_t MaxPasswordFileBytes = 4096;

void Wipe(std::string& text)
{
    // Comes before clear(), since afterwards size() is 0 and nothing would be overwritten.
    explicit_bzero(text.data(), text.size());
    text.clear();
}

// Goes on after a short write or a signal. Another failure is dropped, so a prompt may be missing
// but its answer is still read.
void WriteAll(int fd, const std::string& text)
{
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return;
        }
        done += static_cast<std::size_t>(n);
    }
}

// One line from the terminal, without its end.
bool ReadLine(int fd, std::string& line)
{
    for (;;) {
        // One byte at a time, so nothing of the next answer is taken along with this one.
        char c = 0;
        const ssize_t n = read(fd, &c, 1);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // The end of input is a failure even with part of a line read, so a cut-off password is
        // not used.
        if (n <= 0) {
            return false;
        }
        if (c == '\n' || c == '\r') {
            return true;
        }
        line += c;
    }
}

} // namespace

SecretText::~SecretText()
{
    Wipe(m_text);
}

SecretText::SecretText(SecretText&& other) noexcept : m_text(std::move(other.m_text))
{
    Wipe(other.m_text);
}

SecretText& SecretText::operator=(SecretText&& other) noexcept
{
    Wipe(m_text);
    m_text = std::move(other.m_text);
    Wipe(other.m_text);
    return *this;
}

bool ReadFromTerminal(const std::vector<std::string>& prompts, std::vector<SecretText>* answers,
                      std::string* error)
{
    // The controlling terminal is opened by itself, so this works with standard input redirected.
    const UniqueFd tty(open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC));
    termios saved{};
    if (!tty.Valid() || tcgetattr(tty.Get(), &saved) != 0) {
        return Fail(error, "no terminal to read the passwords from; give them in a file with "
                           "--password-file FILE");
    }
    termios silent = saved;
    silent.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    // ECHONL still shows the line end typed, so the next prompt starts on a fresh line.
    silent.c_lflag |= ECHONL;
    // TCSAFLUSH drops unread input typed before the echo went off, so it cannot become part of an
    // answer.
    if (tcsetattr(tty.Get(), TCSAFLUSH, &silent) != 0) {
        return FailErrno(error, "turning the terminal's echo off");
    }
    bool complete = true;
    for (const std::string& prompt : prompts) {
        WriteAll(tty.Get(), prompt);
        SecretText answer;
        if (!ReadLine(tty.Get(), answer.Text())) {
            // Leaves the loop instead of returning, so the saved terminal settings are put back
            // first.
            complete = false;
            break;
        }
        answers->push_back(std::move(answer));
    }
    tcsetattr(tty.Get(), TCSAFLUSH, &saved);
    return complete || Fail(error, "the terminal ended before every password was typed");
}

namespace {

PasswordSource SplitLines(const std::string& text, const std::string& source, std::size_t least,
                          std::size_t most, std::vector<SecretText>* answers, std::string* error)
{
    std::size_t start = 0;
    while (answers->size() < most && start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        SecretText line;
        line.Text().assign(text, start, end - start);
        if (!line.Text().empty() && line.Text().back() == '\r') {
            line.Text().pop_back();
        }
        answers->push_back(std::move(line));
        start = end + 1;
    }
    if (answers->size() < least) {
        const std::size_t held = answers->size();
        Fail(error, source + ": holds " + std::to_string(held) + (held == 1 ? " line" : " lines") +
                        "; it needs " + std::to_string(least));
        return PasswordSource::TooFew;
    }
    return PasswordSource::Read;
}

} // namespace

PasswordSource ReadFromFile(const std::string& path, std::size_t least, std::size_t most,
                            std::vector<SecretText>* answers, std::string* error)
{
    SecretText bytes;
    if (ReadRegularFile(path, MaxPasswordFileBytes, bytes.Text(), error) != FileRead::Read) {
        if (error && error->empty()) {
            Fail(error, path + ": cannot be read");
        }
        return PasswordSource::Unreadable;
    }
    return SplitLines(bytes.Text(), path, least, most, answers, error);
}

PasswordSource ReadFromStandardInput(std::size_t least, std::size_t most,
                                     std::vector<SecretText>* answers, std::string* error)
{
    SecretText bytes;
    char chunk[256];
    // Room for all it may hold at once: a growing string would leave copies behind.
    bytes.Text().reserve(MaxPasswordFileBytes + sizeof chunk);
    for (;;) {
        const ssize_t n = read(STDIN_FILENO, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            explicit_bzero(chunk, sizeof chunk);
            FailErrno(error, "standard input");
            return PasswordSource::Unreadable;
        }
        if (n == 0) {
            break;
        }
        bytes.Text().append(chunk, static_cast<std::size_t>(n));
        if (bytes.Text().size() > MaxPasswordFileBytes) {
            explicit_bzero(chunk, sizeof chunk);
            Fail(error, "standard input: more than " + std::to_string(MaxPasswordFileBytes) +
                            " bytes, no passwords");
            return PasswordSource::Unreadable;
        }
    }
    explicit_bzero(chunk, sizeof chunk);
    return SplitLines(bytes.Text(), "standard input", least, most, answers, error);
}
