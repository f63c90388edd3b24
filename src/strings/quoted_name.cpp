#include "strings/quoted_name.h"

#include <algorithm>
#include <array>
#include <vector>

namespace kolla {

namespace {

struct Character {
    std::string_view bytes;
    // A control, no character of the reader's set at all, or one that
    // holds a byte that a terminal acts on: shown only as escapes.
    bool unshown = false;
};

// The name's characters as the reader takes them; a byte of no character
// counts alone.
std::vector<Character> charactersOf(std::string_view name, platform::StandardStreams& reader)
{
    std::vector<Character> characters;
    while (!name.empty()) {
        const platform::ErrorCharacter read = reader.errorCharacterAt(name);
        const bool valid = read.length != 0 && read.length <= name.size();
        const Character character{name.substr(0, valid ? read.length : 1), !valid || read.control};
        characters.push_back(character);
        name.remove_prefix(character.bytes.size());
    }
    return characters;
}

bool below80h(char byte)
{
    return static_cast<unsigned char>(byte) < 0x80;
}

// Bytes that no shell takes as anything but themselves, wherever they stand
// in a word.
bool plainByte(char byte)
{
    constexpr std::string_view plain = "%+,-./:@_";
    return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') ||
        plain.find(byte) != std::string_view::npos;
}

// Bytes from 80h on are themselves to every shell when they are parts of
// characters; but a byte below 80h of a character of several bytes, such
// as the 5Ch that ends one in Big5 or Shift_JIS, is a backslash to a shell
// that reads bytes.
bool standsAsItIs(const Character& character)
{
    return !character.unshown &&
        std::ranges::all_of(character.bytes, [](char byte) { return !below80h(byte) || plainByte(byte); });
}

// A character of several bytes of which one is a quote would end single
// quotes to a shell that reads bytes and not to one that reads characters.
bool quotable(const Character& character)
{
    return !character.unshown && (character.bytes.size() == 1 || character.bytes.find('\'') == std::string::npos);
}

// Between single quotes every shell takes every byte as it is, a quote
// aside, which goes as \' between two quoted parts: 'it'\''s'.
std::string singleQuoted(std::string_view name)
{
    std::string quoted;
    bool open = false;
    for (const char byte : name) {
        if (byte == '\'') {
            quoted += open ? "'\\'" : "\\'";
            open = false;
            continue;
        }
        if (!open)
            quoted += '\'';
        quoted += byte;
        open = true;
    }
    if (open)
        quoted += '\'';
    return quoted;
}

void appendEscape(std::string& quoted, unsigned char byte)
{
    constexpr std::string_view named = "\a\b\t\n\v\f\r";
    constexpr std::string_view letters = "abtnvfr";
    if (const std::size_t index = named.find(static_cast<char>(byte)); byte != 0 && index != std::string_view::npos) {
        quoted.append(1, '\\').append(1, letters[index]);
        return;
    }
    // Three octal digits always, so that a digit after it is not taken in.
    const std::array<char, 4> octal{'\\', static_cast<char>('0' + (byte >> 6)),
        static_cast<char>('0' + (byte >> 3 & 7)), static_cast<char>('0' + (byte & 7))};
    quoted.append(octal.data(), octal.size());
}

// A shell finds the backslashes and the end of $'...' byte by byte, and
// takes characters whole only after: a character of several bytes goes as
// it is only when none of them is below 80h, else as escapes, as do those
// that the reader cannot show.
std::string dollarQuoted(const std::vector<Character>& characters)
{
    std::string quoted = "$'";
    for (const Character& character : characters) {
        const bool asEscapes =
            character.unshown || (character.bytes.size() > 1 && std::ranges::any_of(character.bytes, below80h));
        for (const char byte : character.bytes) {
            if (asEscapes)
                appendEscape(quoted, static_cast<unsigned char>(byte));
            else if (byte == '\'' || byte == '\\')
                quoted.append(1, '\\').append(1, byte);
            else
                quoted += byte;
        }
    }
    quoted += '\'';
    return quoted;
}

}  // namespace

std::string quotedName(std::string_view name, platform::StandardStreams& reader)
{
    if (name.empty())
        return "''";
    const std::vector<Character> characters = charactersOf(name, reader);
    if (std::ranges::all_of(characters, standsAsItIs))
        return std::string{name};
    if (std::ranges::all_of(characters, quotable))
        return singleQuoted(name);
    return dollarQuoted(characters);
}

}  // namespace kolla
