#include "code_page/code_page_437.h"

#include <array>
#include <cstddef>

namespace kolla::code_page {

namespace {

constexpr std::array<std::string_view, 256> glyphs = {
    " ", "☺", "☻", "♥", "♦", "♣", "♠", "•", "◘", "○", "◙", "♂", "♀", "♪", "♫", "☼",         // 00h
    "►", "◄", "↕", "‼", "¶", "§", "▬", "↨", "↑", "↓", "→", "←", "∟", "↔", "▲", "▼",         // 10h
    " ", "!", "\"", "#", "$", "%", "&", "'", "(", ")", "*", "+", ",", "-", ".", "/",        // 20h
    "0", "1", "2", "3", "4", "5", "6", "7", "8", "9", ":", ";", "<", "=", ">", "?",         // 30h
    "@", "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M", "N", "O",         // 40h
    "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z", "[", "\\", "]", "^", "_",        // 50h
    "`", "a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m", "n", "o",         // 60h
    "p", "q", "r", "s", "t", "u", "v", "w", "x", "y", "z", "{", "|", "}", "~", "⌂",         // 70h
    "Ç", "ü", "é", "â", "ä", "à", "å", "ç", "ê", "ë", "è", "ï", "î", "ì", "Ä", "Å",         // 80h
    "É", "æ", "Æ", "ô", "ö", "ò", "û", "ù", "ÿ", "Ö", "Ü", "¢", "£", "¥", "₧", "ƒ",         // 90h
    "á", "í", "ó", "ú", "ñ", "Ñ", "ª", "º", "¿", "⌐", "¬", "½", "¼", "¡", "«", "»",         // A0h
    "░", "▒", "▓", "│", "┤", "╡", "╢", "╖", "╕", "╣", "║", "╗", "╝", "╜", "╛", "┐",         // B0h
    "└", "┴", "┬", "├", "─", "┼", "╞", "╟", "╚", "╔", "╩", "╦", "╠", "═", "╬", "╧",         // C0h
    "╨", "╤", "╥", "╙", "╘", "╒", "╓", "╫", "╪", "┘", "┌", "█", "▄", "▌", "▐", "▀",         // D0h
    "α", "ß", "Γ", "π", "Σ", "σ", "µ", "τ", "Φ", "Θ", "Ω", "δ", "∞", "φ", "ε", "∩",         // E0h
    "≡", "±", "≥", "≤", "⌠", "⌡", "÷", "≈", "°", "∙", "·", "√", "ⁿ", "²", "■", "\xC2\xA0",  // F0h
};

// Every glyph lies in the Basic Multilingual Plane: its UTF-8 form has at
// most three bytes.
constexpr char32_t decoded(std::string_view utf8)
{
    const auto byte = [&](std::size_t index) { return static_cast<char32_t>(static_cast<unsigned char>(utf8[index])); };
    switch (utf8.size()) {
    case 1:
        return byte(0);
    case 2:
        return ((byte(0) & 0x1F) << 6) | (byte(1) & 0x3F);
    default:
        return ((byte(0) & 0x0F) << 12) | ((byte(1) & 0x3F) << 6) | (byte(2) & 0x3F);
    }
}

constexpr std::array<char32_t, 256> makePictures()
{
    std::array<char32_t, 256> pictures{};
    for (std::size_t byte = 0; byte < pictures.size(); ++byte)
        pictures[byte] = decoded(glyphs[byte]);
    return pictures;
}

constexpr std::array<char32_t, 256> pictures = makePictures();

struct CaseMapping {
    unsigned char lower;
    unsigned char upper;
};

// The letters outside a-z that have an upper-case form in the code page.
// Letters such as sharp s (E1h), ae (91h) or a with grave (85h) have none.
constexpr std::array<CaseMapping, 7> accentedLetters{{
    {0x84, 0x8E},  // a with diaeresis
    {0x94, 0x99},  // o with diaeresis
    {0x81, 0x9A},  // u with diaeresis
    {0x82, 0x90},  // e with acute
    {0xA4, 0xA5},  // n with tilde
    {0x86, 0x8F},  // a with ring above
    {0x87, 0x80},  // c with cedilla
}};

constexpr std::array<unsigned char, 256> makeUpperCaseTable()
{
    std::array<unsigned char, 256> table{};
    for (std::size_t byte = 0; byte < table.size(); ++byte)
        table[byte] = static_cast<unsigned char>(byte);
    for (unsigned char letter = 'a'; letter <= 'z'; ++letter)
        table[letter] = static_cast<unsigned char>(letter - 'a' + 'A');
    for (const CaseMapping& mapping : accentedLetters)
        table[mapping.lower] = mapping.upper;
    return table;
}

constexpr std::array<unsigned char, 256> upperCaseTable = makeUpperCaseTable();

}  // namespace

std::string_view codePage437Glyph(unsigned char character)
{
    return glyphs[character];
}

GlyphTable utf8Glyphs()
{
    GlyphTable table;
    for (std::size_t byte = 0; byte < table.size(); ++byte)
        table[byte] = glyphs[byte];
    return table;
}

char32_t codePage437Picture(unsigned char byte)
{
    return pictures[byte];
}

char32_t codePage437Character(unsigned char byte)
{
    return byte < 0x80 ? byte : pictures[byte];
}

std::optional<unsigned char> codePage437ByteOf(char32_t character)
{
    if (character < 0x80)
        return static_cast<unsigned char>(character);
    // The characters first, then the pictures of the control bytes; the
    // blank that 00h shows as is the blank itself.
    for (std::size_t byte = 0x80; byte < pictures.size(); ++byte) {
        if (pictures[byte] == character)
            return static_cast<unsigned char>(byte);
    }
    for (std::size_t byte = 1; byte < 0x80; ++byte) {
        if (pictures[byte] == character)
            return static_cast<unsigned char>(byte);
    }
    return std::nullopt;
}

unsigned char codePage437UpperCase(unsigned char byte)
{
    return upperCaseTable[byte];
}

}  // namespace kolla::code_page
