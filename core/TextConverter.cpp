/*
 * Feeds bytes through one iconv descriptor in a loop, growing the output when it fills up and
 * putting the replacement in wherever iconv rejects the input. The constructor opens the
 * descriptor, Convert uses it under the mutex and the destructor closes it. If opening failed, the
 * descriptor stays at the closed value and Convert returns a plain copy without locking.
 */
#include "core/TextConverter.h"

#include <algorithm>
#include <cerrno>

namespace {

const iconv_t ClosedDescriptor = reinterpret_cast<iconv_t>(-1);

} // namespace

TextConverter::TextConverter(const char* to, const char* from, std::size_t inputUnit,
                             std::string_view replacement)
    : m_cd(iconv_open(to, from)), m_inputUnit(inputUnit), m_replacement(replacement)
{}

TextConverter::~TextConverter()
{
    if (m_cd != ClosedDescriptor) {
        iconv_close(m_cd);
    }
}

std::string TextConverter::Convert(std::string_view input)
{
    if (m_cd == ClosedDescriptor) {
        return std::string(input);
    }
    const std::lock_guard lock(m_mutex);
    // Back to the initial shift state: a call cut short must not colour the next one.
    iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
    std::string out(input.size() * 2 + 4, '\0');
    char* inPtr = const_cast<char*>(input.data());
    std::size_t inLeft = input.size();
    std::size_t used = 0;
    while (inLeft > 0) {
        char* outPtr = out.data() + used;
        std::size_t outLeft = out.size() - used;
        const std::size_t result = iconv(m_cd, &inPtr, &inLeft, &outPtr, &outLeft);
        // Read errno straight away, before another library call can overwrite it.
        const int err = errno;
        // iconv moves its pointers even when it fails, so the part converted so far counts. It is
        // kept as an offset because resize may move the buffer.
        used = static_cast<std::size_t>(outPtr - out.data());
        if (result != static_cast<std::size_t>(-1)) {
            break;
        }
        if (err == E2BIG) {
            out.resize(out.size() * 2);
            continue;
        }
        // EILSEQ or EINVAL: replace one unit (what is left, when that is less) and go on.
        if (out.size() - used < m_replacement.size()) {
            out.resize(out.size() * 2 + m_replacement.size());
        }
        out.replace(used, m_replacement.size(), m_replacement);
        used += m_replacement.size();
        const std::size_t skip = std::min(m_inputUnit, inLeft);
        inPtr += skip;
        inLeft -= skip;
    }
    out.resize(used);
    return out;
}
