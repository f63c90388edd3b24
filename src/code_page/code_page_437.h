#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace kolla::code_page {

// The bytes that a terminal is sent for each code page 437 byte, so that it
// shows that byte's glyph as one character. Bytes 20h to 7Eh always stand
// for themselves.
using GlyphTable = std::array<std::string, 256>;

// The glyph of a code page 437 byte in UTF-8, as a text screen shows it: the
// bytes below 20h and 7Fh have pictures of their own, 00h shows as a blank.
std::string_view codePage437Glyph(unsigned char character);

// Every glyph in UTF-8.
GlyphTable utf8Glyphs();

// The Unicode character of a byte's glyph, as codePage437Glyph shows it.
char32_t codePage437Picture(unsigned char byte);

// The Unicode character that a byte stands for in text: the bytes below 80h
// are the characters of the same value, those from 80h on the letters and
// signs of the code page.
char32_t codePage437Character(unsigned char byte);

// The byte that stands for a character, or none when code page 437 lacks
// it. Besides the characters of text, the pictures of the control bytes
// (U+263A for 01h and so on) are taken as those bytes.
std::optional<unsigned char> codePage437ByteOf(char32_t character);

// The upper-case form of a byte: a to z and the code page's letters that
// have one there; every other byte is its own.
unsigned char codePage437UpperCase(unsigned char byte);

}  // namespace kolla::code_page
