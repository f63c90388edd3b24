#pragma once

#include <string_view>

#include "platform/code_page_437.h"

namespace kolla::platform {

// The glyphs in a character set that iconv(3) knows by this name. A glyph
// that the set cannot express, or only with a control byte, is sent as '?',
// so that every cell stays one character on the terminal; 00h is a blank.
GlyphTable glyphsInCodeSet(std::string_view codeSet);

// The glyphs in the character set of the user's locale (LC_ALL, LC_CTYPE,
// LANG), as setlocale(3) and nl_langinfo(CODESET) tell it. The program's
// own locale is left as it was.
GlyphTable glyphsOfLocale();

}  // namespace kolla::platform
