#pragma once

// The program's string services: byte strings in code page 437 of 0 to
// 32,750 bytes with value semantics and 1-based positions. std::string holds
// the bytes; what this code adds are the limits and the run-time errors.

#include <compare>
#include <string>
#include <string_view>

namespace kolla {

namespace platform {
class CodeSet;
}

using String = std::string;

inline constexpr int maxStringLength = 32'750;

// A text in the host's character set, such as a name typed, as code page
// 437: a character that code page 437 lacks becomes '?'.
String codePage437Text(const platform::CodeSet& codeSet, std::string_view text);

int length(const String& text);

// At most count bytes of text from the 1-based position start.
// Raises 5 for a negative count or a start below 1.
String mid(const String& text, int start, int count);

// count blanks; raises 15 for a count below 0 or above maxStringLength.
String spaces(int count);

// Upper-cases a to z and the code page 437 letters that have an upper-case
// form there; every other byte is copied unchanged.
String upperCase(const String& text);

// first followed by second; raises 15 beyond maxStringLength.
String concat(const String& first, const String& second);

// Byte-wise comparison as unsigned 8-bit values; the shorter string is less
// when one is a prefix of the other.
std::strong_ordering compare(std::string_view first, std::string_view second);

}  // namespace kolla
