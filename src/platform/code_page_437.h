#pragma once

#include <array>
#include <string>
#include <string_view>

namespace kolla::platform {

// The bytes that a terminal is sent for each code page 437 byte, so that it
// shows that byte's glyph as one character. Bytes 20h to 7Eh always stand
// for themselves.
using GlyphTable = std::array<std::string, 256>;

// The glyph of a code page 437 byte in UTF-8, as a text screen shows it: the
// bytes below 20h and 7Fh have pictures of their own, 00h shows as a blank.
std::string_view codePage437Glyph(unsigned char character);

// Every glyph in UTF-8.
GlyphTable utf8Glyphs();

}  // namespace kolla::platform
