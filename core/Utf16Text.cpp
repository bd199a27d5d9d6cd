/*
 * Passes text as raw bytes to a TextConverter, one for each direction. Each converter is a
 * function-local static, opened on the first call and reused after that.
 */
#include "core/Utf16Text.h"

#include "core/TextConverter.h"

#include <bit>
#include <cstring>

namespace utf16 {
namespace {

// char16_t units are in the host's byte order.
constexpr const char* HostUtf16 =
    std::endian::native == std::endian::little ? "UTF-16LE" : "UTF-16BE";

} // namespace

std::string ToUtf8(std::u16string_view text)
{
    static TextConverter converter("UTF-8", HostUtf16, sizeof(char16_t), "?");
    return converter.Convert(
        std::string_view(reinterpret_cast<const char*>(text.data()), text.size() * 2));
}

std::u16string FromUtf8(std::string_view utf8)
{
    // The replacement must already be in the target encoding, so here it is one two-byte unit in
    // host order.
    const char16_t question = u'?';
    static TextConverter converter(
        HostUtf16, "UTF-8", 1,
        std::string_view(reinterpret_cast<const char*>(&question), sizeof question));
    const std::string bytes = converter.Convert(utf8);
    // Units are counted from the converted bytes: six bytes make three units.
    std::u16string text(bytes.size() / 2, u'\0');
    std::memcpy(text.data(), bytes.data(), text.size() * 2);
    return text;
}

} // namespace utf16
