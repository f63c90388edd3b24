#pragma once

#include <string_view>

namespace kolla::platform {

// The glyph of a code page 437 byte in UTF-8, as a text screen shows it: the
// bytes below 20h and 7Fh have pictures of their own, 00h shows as a blank.
std::string_view codePage437Glyph(unsigned char character);

}  // namespace kolla::platform
