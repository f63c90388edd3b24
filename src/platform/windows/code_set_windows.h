#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kolla::platform {

// Code page 437 bytes and the UTF-16 text of Windows. The bytes 00h to 7Fh
// are the characters of the same value; the bytes from 80h on are the
// letters and signs of the code page.
std::wstring wideFromCodePage437(std::string_view bytes);

// None when the text holds a character that code page 437 lacks. Besides
// the characters above, the pictures that a text screen shows for the
// control bytes (U+263A for 01h and so on) are taken as those bytes.
std::optional<std::string> codePage437FromWide(std::wstring_view text);

// The character a text screen shows for the byte: its picture for the
// control bytes, a blank for 00h.
wchar_t screenGlyph(unsigned char byte);

}  // namespace kolla::platform
