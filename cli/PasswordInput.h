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

// The first count lines of a regular file (a missing last newline is fine, "\r\n" ends a
// line too). False with *error naming the file when it cannot be read or has fewer lines.
[[nodiscard]] bool ReadFromFile(const std::string& path, std::size_t count,
                                std::vector<SecretText>* answers, std::string* error);
