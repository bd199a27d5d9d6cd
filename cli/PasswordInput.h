#pragma once

#include <string>
#include <vector>

// Passwords for pelrinctl passwd, never from the command line: typed at the terminal
// without echo, or the lines of a file. Each text wipes itself when it goes.
class SecretText
{
public:
    SecretText() = default;
    ~SecretText();
    SecretText(const SecretText&) = delete;
    SecretText& operator=(const SecretText&) = delete;
    SecretText(SecretText&& other) noexcept;
    SecretText& operator=(SecretText&& other) noexcept;

    std::string& Text() { return m_text; }
    const std::string& Text() const { return m_text; }

private:
    std::string m_text;
};

// Asks each prompt on the controlling terminal (/dev/tty) with its echo off and reads a
// line per prompt. False with *error when there is no terminal.
[[nodiscard]] bool ReadFromTerminal(const std::vector<std::string>& prompts,
                                    std::vector<SecretText>* answers, std::string* error);

// What a source of passwords held that they could not be taken from.
enum class PasswordSource
{
    Read,
    Unreadable, // the file or the input could not be read
    TooFew,     // it holds fewer lines than are needed
};

// The first lines of a regular file, at least least and at most most of them (a missing
// last newline is fine, "\r\n" ends a line too). *error names the file when it cannot
// be read or has too few lines.
[[nodiscard]] PasswordSource ReadFromFile(const std::string& path, std::size_t least,
                                          std::size_t most, std::vector<SecretText>* answers,
                                          std::string* error);

// The same from standard input (a pipe, a file): read to its end, never echoed since no
// terminal is involved.
[[nodiscard]] PasswordSource ReadFromStandardInput(std::size_t least, std::size_t most,
                                                   std::vector<SecretText>* answers,
                                                   std::string* error);
