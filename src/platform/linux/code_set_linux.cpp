#include "platform/linux/code_set_linux.h"

#include <iconv.h>
#include <langinfo.h>

#include <array>
#include <clocale>
#include <cstddef>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>

namespace kolla::platform {

namespace {

bool isUtf8(std::string_view codeSet)
{
    std::string lower;
    for (const char character : codeSet) {
        if (character != '-' && character != '_')
            lower.push_back(character >= 'A' && character <= 'Z' ? static_cast<char>(character + 32) : character);
    }
    return lower == "utf8";
}

// The glyph converted from UTF-8, or none when the set has no such character.
std::optional<std::string> converted(iconv_t conversion, std::string_view glyph)
{
    std::string input(glyph);
    std::array<char, 32> output{};
    char* in = input.data();
    std::size_t inLeft = input.size();
    char* out = output.data();
    std::size_t outLeft = output.size();
    // Back to the initial shift state first, for each glyph stands alone.
    iconv(conversion, nullptr, nullptr, nullptr, nullptr);
    if (iconv(conversion, &in, &inLeft, &out, &outLeft) == static_cast<std::size_t>(-1) || inLeft != 0)
        return std::nullopt;
    if (iconv(conversion, nullptr, nullptr, &out, &outLeft) == static_cast<std::size_t>(-1))
        return std::nullopt;
    std::string bytes(output.data(), static_cast<std::size_t>(out - output.data()));
    for (const char byte : bytes) {
        // A control byte would act on the terminal instead of showing.
        if (static_cast<unsigned char>(byte) < 0x20 || byte == 0x7f)
            return std::nullopt;
    }
    if (bytes.empty())
        return std::nullopt;
    return bytes;
}

// The character set named in a locale's name ("de_DE.ISO-8859-1@euro"),
// for a locale that is not installed; ASCII when it names none.
std::string codeSetOfName()
{
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = std::getenv(name);
        if (value == nullptr || *value == '\0')
            continue;
        const std::string_view locale = value;
        const std::size_t dot = locale.find('.');
        if (dot == std::string_view::npos)
            break;
        return std::string(locale.substr(dot + 1, locale.find('@', dot) - dot - 1));
    }
    return "ANSI_X3.4-1968";
}

}  // namespace

GlyphTable glyphsInCodeSet(std::string_view codeSet)
{
    if (isUtf8(codeSet))
        return utf8Glyphs();
    GlyphTable table;
    for (std::size_t byte = 0; byte < table.size(); ++byte)
        table[byte] = byte >= 0x20 && byte < 0x7f ? std::string(1, static_cast<char>(byte)) : "?";
    table[0] = " ";
    const std::string name(codeSet);
    const iconv_t conversion = iconv_open(name.c_str(), "UTF-8");
    if (conversion == reinterpret_cast<iconv_t>(-1))
        return table;
    for (std::size_t byte = 1; byte < table.size(); ++byte) {
        if (byte >= 0x20 && byte < 0x7f)
            continue;
        if (std::optional<std::string> glyph =
                converted(conversion, codePage437Glyph(static_cast<unsigned char>(byte))))
            table[byte] = std::move(*glyph);
    }
    iconv_close(conversion);
    return table;
}

GlyphTable glyphsOfLocale()
{
    const char* current = std::setlocale(LC_CTYPE, nullptr);
    const std::string previous = current != nullptr ? current : "C";
    std::string codeSet;
    if (std::setlocale(LC_CTYPE, "") != nullptr) {
        codeSet = nl_langinfo(CODESET);
        std::setlocale(LC_CTYPE, previous.c_str());
    } else {
        codeSet = codeSetOfName();
    }
    return glyphsInCodeSet(codeSet);
}

}  // namespace kolla::platform
