/*
 * Converts between code page 437 bytes and UTF-16 text one unit at a time, so the result has as
 * many elements as the input; the code_page functions supply the mapping.
 */
#include "platform/windows/code_set_windows.h"

#include "code_page/code_page_437.h"

namespace kolla::platform {

namespace {

static_assert(sizeof(wchar_t) == 2, "Windows text is UTF-16");

}  // namespace

std::wstring wideFromCodePage437(std::string_view bytes)
{
    std::wstring text;
    text.reserve(bytes.size());
    // Every character of the code page lies in the Basic Multilingual Plane:
    // one UTF-16 unit each.
    for (const char byte : bytes)
        text.push_back(static_cast<wchar_t>(code_page::codePage437Character(static_cast<unsigned char>(byte))));
    return text;
}

std::optional<std::string> codePage437FromWide(std::wstring_view text)
{
    std::string bytes;
    bytes.reserve(text.size());
    for (const wchar_t character : text) {
        const std::optional<unsigned char> byte = code_page::codePage437ByteOf(static_cast<char32_t>(character));
        // One unit without a byte fails the whole text and drops what was gathered so far; an
        // empty text gives an empty string, not nullopt.
        if (!byte)
            return std::nullopt;
        bytes.push_back(static_cast<char>(*byte));
    }
    return bytes;
}

wchar_t screenGlyph(unsigned char byte)
{
    return static_cast<wchar_t>(code_page::codePage437Picture(byte));
}

}  // namespace kolla::platform
