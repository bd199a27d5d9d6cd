#include "core/GbkText.h"

#include <cerrno>
#include <cstring>
#include <iconv.h>

namespace gbk {
namespace {

std::string Convert(std::string_view in, const char* to, const char* from)
{
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        return std::string(in);
    }
    std::string out;
    out.resize(in.size() * 2 + 4);
    char* inPtr = const_cast<char*>(in.data());
    std::size_t inLeft = in.size();
    char* outPtr = out.data();
    std::size_t outLeft = out.size();
    while (inLeft > 0) {
        if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) != static_cast<std::size_t>(-1)) {
            break;
        }
        if (errno == E2BIG) {
            const std::size_t used = static_cast<std::size_t>(outPtr - out.data());
            out.resize(out.size() * 2);
            outPtr = out.data() + used;
            outLeft = out.size() - used;
            continue;
        }
        // EILSEQ or EINVAL: replace one unconvertible byte and go on.
        if (outLeft == 0) {
            const std::size_t used = static_cast<std::size_t>(outPtr - out.data());
            out.resize(out.size() * 2);
            outPtr = out.data() + used;
            outLeft = out.size() - used;
        }
        *outPtr++ = '?';
        --outLeft;
        ++inPtr;
        --inLeft;
    }
    out.resize(static_cast<std::size_t>(outPtr - out.data()));
    iconv_close(cd);
    return out;
}

} // namespace

std::string ToUtf8(std::string_view gbkBytes)
{
    return Convert(gbkBytes, "UTF-8", "GBK");
}

std::string FromUtf8(std::string_view utf8)
{
    return Convert(utf8, "GBK", "UTF-8");
}

std::string_view FitPrefix(std::string_view gbkBytes, std::size_t maxBytes)
{
    std::size_t end = 0;
    while (end < gbkBytes.size()) {
        const auto lead = static_cast<unsigned char>(gbkBytes[end]);
        const std::size_t width = (lead >= 0x81 && lead <= 0xFE) ? 2 : 1;
        if (end + width > maxBytes || end + width > gbkBytes.size()) {
            break;
        }
        end += width;
    }
    return gbkBytes.substr(0, end);
}

std::string_view FieldText(const char* field, std::size_t width)
{
    const void* nul = std::memchr(field, '\0', width);
    const std::size_t length =
        nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - field) : width;
    return {field, length};
}

} // namespace gbk
