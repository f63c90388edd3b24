#include "platform/linux/code_set_linux.h"

#include <langinfo.h>

#include <array>
#include <cerrno>
#include <clocale>
#include <cstddef>
#include <cstdlib>
#include <cwchar>
#include <optional>
#include <span>
#include <string>
#include <utility>

namespace kolla::platform {

namespace {

const iconv_t noConversion = reinterpret_cast<iconv_t>(-1);

bool isUtf8(std::string_view codeSet)
{
    std::string lower;
    for (const char character : codeSet) {
        if (character != '-' && character != '_')
            lower.push_back(character >= 'A' && character <= 'Z' ? static_cast<char>(character + 32) : character);
    }
    return lower == "utf8";
}

// Converts the text as a whole into `output`, from the initial shift state
// and back to it, for each text stands alone: the bytes written, or none
// when the conversion fails, errno telling why.
std::optional<std::size_t> convertInto(iconv_t conversion, std::string_view text, std::span<char> output)
{
    std::string input(text);
    char* in = input.data();
    std::size_t inLeft = input.size();
    char* out = output.data();
    std::size_t outLeft = output.size();
    iconv(conversion, nullptr, nullptr, nullptr, nullptr);
    if (iconv(conversion, &in, &inLeft, &out, &outLeft) == static_cast<std::size_t>(-1) || inLeft != 0)
        return std::nullopt;
    if (iconv(conversion, nullptr, nullptr, &out, &outLeft) == static_cast<std::size_t>(-1))
        return std::nullopt;
    return output.size() - outLeft;
}

// The text converted as a whole, or none when the conversion fails.
std::optional<std::string> converted(iconv_t conversion, std::string_view text)
{
    std::array<char, 32> output{};
    const std::optional<std::size_t> written = convertInto(conversion, text, output);
    if (!written)
        return std::nullopt;
    return std::string(output.data(), *written);
}

// The terminal's own bytes, the escape sequences and line ends that the
// screen is drawn with, are ASCII: a set must spell each ASCII character as
// that one byte, or the terminal reads them as something else.
bool spellsAsciiAsItself(iconv_t encoder)
{
    for (int character = 1; character < 0x80; ++character) {
        const std::string byte(1, static_cast<char>(character));
        if (converted(encoder, byte) != byte)
            return false;
    }
    return true;
}

// C0 controls and DEL act on every terminal; the bytes 80h to 9Fh are C1
// controls to one that does not read UTF-8, where they are only parts of
// characters.
bool holdsControl(std::string_view bytes, bool utf8)
{
    for (const char byte : bytes) {
        const auto value = static_cast<unsigned char>(byte);
        if (value < 0x20 || value == 0x7F || (!utf8 && value >= 0x80 && value < 0xA0))
            return true;
    }
    return false;
}

struct InstalledLocale {
    std::string codeSet;
    ColumnTable columns;
};

// The character set of a locale and the columns that the glyph of each byte
// takes there, with the program's own locale for character types set to it
// for the moment; none when the locale is not installed.
std::optional<InstalledLocale> installed(const char* locale)
{
    const char* current = std::setlocale(LC_CTYPE, nullptr);
    const std::string previous = current != nullptr ? current : "C";
    if (std::setlocale(LC_CTYPE, locale) == nullptr)
        return std::nullopt;
    InstalledLocale found{nl_langinfo(CODESET), {}};
    for (std::size_t byte = 0; byte < found.columns.size(); ++byte)
        found.columns[byte] =
            wcwidth(static_cast<wchar_t>(code_page::codePage437Picture(static_cast<unsigned char>(byte))));
    std::setlocale(LC_CTYPE, previous.c_str());
    return found;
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

// The widths that serve a locale that is not installed: UTF-8's are the
// same everywhere; those of other sets are not known.
std::optional<ColumnTable> columnsWithout(std::string_view codeSet)
{
    if (!isUtf8(codeSet))
        return std::nullopt;
    const std::optional<InstalledLocale> utf8 = installed("C.UTF-8");
    return utf8 ? std::optional{utf8->columns} : std::nullopt;
}

}  // namespace

LocaleCodeSet::LocaleCodeSet()
{
    if (std::optional<InstalledLocale> user = installed("")) {
        codeSet_ = std::move(user->codeSet);
        columns_ = user->columns;
    } else {
        codeSet_ = codeSetOfName();
        columns_ = columnsWithout(codeSet_);
    }
    prepare();
}

LocaleCodeSet::LocaleCodeSet(std::string_view codeSet) : codeSet_(codeSet), columns_(columnsWithout(codeSet))
{
    prepare();
}

void LocaleCodeSet::prepare()
{
    utf8_ = isUtf8(codeSet_);
    encoder_ = iconv_open(codeSet_.c_str(), "UTF-8");
    if (encoder_ == noConversion || !spellsAsciiAsItself(encoder_))
        return;
    decoder_ = iconv_open("UTF-32LE", codeSet_.c_str());
    asAscii_ = decoder_ == noConversion;
}

LocaleCodeSet::~LocaleCodeSet()
{
    if (decoder_ != noConversion)
        iconv_close(decoder_);
    if (encoder_ != noConversion)
        iconv_close(encoder_);
}

std::u32string LocaleCodeSet::codePage437Characters(std::string_view text) const
{
    std::u32string characters;
    characters.reserve(text.size());
    std::size_t position = 0;
    while (position < text.size()) {
        const char32_t byte = static_cast<unsigned char>(text[position]);
        // ASCII spells itself; in the C locale so does every byte.
        if (asAscii_ || byte < 0x80) {
            characters.push_back(byte);
            ++position;
            continue;
        }
        const std::optional<Decoded> next = decodeAt(text, position);
        if (!next) {
            characters.push_back(byte);
            ++position;
            continue;
        }
        const std::optional<unsigned char> inCodePage = code_page::codePage437ByteOf(next->character);
        characters.push_back(inCodePage ? *inCodePage : lackingCharacter + next->character);
        position += next->length;
    }
    return characters;
}

std::optional<LocaleCodeSet::Decoded> LocaleCodeSet::decodeAt(std::string_view text, std::size_t position) const
{
    // The shortest run of bytes from the position that makes one character.
    constexpr std::size_t longestCharacter = 8;
    for (std::size_t length = 1; length <= longestCharacter && position + length <= text.size(); ++length) {
        std::array<char, 16> output{};
        if (const std::optional<std::size_t> written = convertInto(decoder_, text.substr(position, length), output)) {
            // One character of UTF-32; a set that makes several of one byte
            // sequence has no single code page 437 byte for it.
            if (*written != 4)
                return std::nullopt;
            const auto unit = [&](std::size_t index) {
                return static_cast<char32_t>(static_cast<unsigned char>(output[index]));
            };
            return Decoded{unit(0) | (unit(1) << 8) | (unit(2) << 16) | (unit(3) << 24), length};
        }
        // Only an incomplete character is worth another byte.
        if (errno != EINVAL)
            return std::nullopt;
    }
    return std::nullopt;
}

code_page::GlyphTable LocaleCodeSet::glyphs() const
{
    code_page::GlyphTable table;
    for (std::size_t byte = 0; byte < table.size(); ++byte)
        table[byte] = byte >= 0x20 && byte < 0x7f ? std::string(1, static_cast<char>(byte)) : "?";
    table[0] = " ";
    if (asAscii_)
        return table;
    for (std::size_t byte = 1; byte < table.size(); ++byte) {
        if (byte >= 0x20 && byte < 0x7f)
            continue;
        const auto value = static_cast<unsigned char>(byte);
        std::optional<std::string> glyph = converted(encoder_, code_page::codePage437Glyph(value));
        if (!glyph || glyph->empty() || holdsControl(*glyph, utf8_))
            continue;
        const bool oneColumn = columns_ ? (*columns_)[byte] == 1 : glyph->size() == 1;
        if (oneColumn)
            table[byte] = std::move(*glyph);
    }
    return table;
}

code_page::GlyphTable glyphsInCodeSet(std::string_view codeSet)
{
    return LocaleCodeSet(codeSet).glyphs();
}

code_page::GlyphTable glyphsOfLocale()
{
    return LocaleCodeSet().glyphs();
}

}  // namespace kolla::platform
