#pragma once

#include <cstddef>
#include <iconv.h>
#include <mutex>
#include <string>
#include <string_view>

// One direction of text conversion through iconv(3), opened once and kept for the life of
// the program. Input that does not convert is replaced unit by unit, so a damaged record
// still shows something instead of failing as a whole. Calls may come from several
// threads at once (the C libraries allow that); they take turns on the one descriptor.
class TextConverter
{
public:
    // to and from are iconv names. inputUnit is the width in bytes of one input unit (2 for
    // UTF-16, 1 otherwise), skipped at a time past what does not convert; replacement is
    // what stands in for it, already in the target encoding.
    TextConverter(const char* to, const char* from, std::size_t inputUnit,
                  std::string_view replacement);
    ~TextConverter();
    TextConverter(const TextConverter&) = delete;
    TextConverter& operator=(const TextConverter&) = delete;

    // The converted bytes; the input unchanged when iconv does not know the encodings.
    [[nodiscard]] std::string Convert(std::string_view input);

private:
    iconv_t m_cd;
    std::size_t m_inputUnit;
    std::string m_replacement;
    std::mutex m_mutex;
};
