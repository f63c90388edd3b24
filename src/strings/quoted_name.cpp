#include "strings/quoted_name.h"

#include <algorithm>
#include <array>

namespace kolla {

namespace {

// The character at the start of text; a byte of no character counts alone.
platform::ErrorCharacter characterAt(std::string_view text, platform::StandardStreams& reader)
{
    platform::ErrorCharacter character = reader.errorCharacterAt(text);
    if (character.length == 0 || character.length > text.size())
        character = {0, false};
    return character;
}

bool showsAsItIs(std::string_view name, platform::StandardStreams& reader)
{
    while (!name.empty()) {
        const platform::ErrorCharacter character = characterAt(name, reader);
        if (character.length == 0 || character.control)
            return false;
        name.remove_prefix(character.length);
    }
    return true;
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

}  // namespace

std::string quotedName(std::string_view name, platform::StandardStreams& reader)
{
    if (name.empty())
        return "''";
    if (showsAsItIs(name, reader))
        return std::string{name};
    std::string quoted = "$'";
    while (!name.empty()) {
        const platform::ErrorCharacter character = characterAt(name, reader);
        const std::size_t length = std::max<std::size_t>(character.length, 1);
        for (const char byte : name.substr(0, length)) {
            if (character.length == 0 || character.control)
                appendEscape(quoted, static_cast<unsigned char>(byte));
            else if (byte == '\'' || byte == '\\')
                quoted.append(1, '\\').append(1, byte);
            else
                quoted += byte;
        }
        name.remove_prefix(length);
    }
    quoted += '\'';
    return quoted;
}

}  // namespace kolla
