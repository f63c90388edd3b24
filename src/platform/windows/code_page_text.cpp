#include "platform/windows/code_page_text.h"

#include <array>
#include <cstdint>

#include "platform/code_page_437.h"

namespace kolla::platform {

namespace {

static_assert(sizeof(wchar_t) == 2, "Windows text is UTF-16");

// Every glyph of the code page lies in the Basic Multilingual Plane, so its
// UTF-8 form has at most three bytes and its UTF-16 form one unit.
wchar_t decodeGlyph(std::string_view utf8)
{
    const auto byte = [&](std::size_t index) {
        return static_cast<std::uint32_t>(static_cast<unsigned char>(utf8[index]));
    };
    switch (utf8.size()) {
    case 1:
        return static_cast<wchar_t>(byte(0));
    case 2:
        return static_cast<wchar_t>(((byte(0) & 0x1F) << 6) | (byte(1) & 0x3F));
    default:
        return static_cast<wchar_t>(((byte(0) & 0x0F) << 12) | ((byte(1) & 0x3F) << 6) | (byte(2) & 0x3F));
    }
}

struct Tables {
    std::array<wchar_t, 256> glyphs{};
    std::array<wchar_t, 256> characters{};
};

const Tables& tables()
{
    static const Tables built = [] {
        Tables made;
        for (unsigned value = 0; value < 256; ++value) {
            const auto byte = static_cast<unsigned char>(value);
            made.glyphs[value] = decodeGlyph(codePage437Glyph(byte));
            made.characters[value] = value < 0x80 ? static_cast<wchar_t>(value) : made.glyphs[value];
        }
        return made;
    }();
    return built;
}

std::optional<char> byteOf(wchar_t character)
{
    if (character < 0x80)
        return static_cast<char>(character);
    const Tables& known = tables();
    // The characters first, then the pictures of the control bytes; the
    // blank that 00h shows as is the blank itself.
    for (unsigned value = 0x80; value < 256; ++value) {
        if (known.characters[value] == character)
            return static_cast<char>(value);
    }
    for (unsigned value = 1; value < 0x80; ++value) {
        if (known.glyphs[value] == character)
            return static_cast<char>(value);
    }
    return std::nullopt;
}

}  // namespace

std::wstring wideFromCodePage437(std::string_view bytes)
{
    const Tables& known = tables();
    std::wstring text;
    text.reserve(bytes.size());
    for (const char byte : bytes)
        text.push_back(known.characters[static_cast<unsigned char>(byte)]);
    return text;
}

std::optional<std::string> codePage437FromWide(std::wstring_view text)
{
    std::string bytes;
    bytes.reserve(text.size());
    for (const wchar_t character : text) {
        const std::optional<char> byte = byteOf(character);
        if (!byte)
            return std::nullopt;
        bytes.push_back(*byte);
    }
    return bytes;
}

wchar_t screenGlyph(unsigned char byte)
{
    return tables().glyphs[byte];
}

}  // namespace kolla::platform
