#pragma once

#include <iconv.h>

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "code_page/code_page_437.h"
#include "platform/code_set.h"

namespace kolla::platform {

// The columns that the glyph of each code page 437 byte takes.
using ColumnTable = std::array<int, 256>;

// The character set of the user's locale (LC_ALL, LC_CTYPE, LANG), as
// setlocale(3) and nl_langinfo(CODESET) tell it; for a locale that is not
// installed, the set that its name spells ("de_DE.ISO-8859-1@euro"). A set
// that does not spell the ASCII characters as their own bytes, such as
// UTF-16 or UTF-7, or that iconv(3) does not know, is taken as the C
// locale's. The program's own locale is left as it was.
class LocaleCodeSet final : public CodeSet {
public:
    LocaleCodeSet();
    // A set by its name, as for a locale that is not installed.
    explicit LocaleCodeSet(std::string_view codeSet);
    ~LocaleCodeSet() override;
    LocaleCodeSet(const LocaleCodeSet&) = delete;
    LocaleCodeSet& operator=(const LocaleCodeSet&) = delete;

    // In the C locale every byte stands for itself.
    std::u32string codePage437Characters(std::string_view text) const override;

    // The bytes that the terminal is sent for each code page 437 byte. A
    // glyph that the set cannot express, only with a control byte (C0, DEL
    // or C1), or not as one column (wcwidth(3) in the locale), is sent as
    // '?', so that every cell stays one column; 00h is a blank.
    code_page::GlyphTable glyphs() const;

private:
    struct Decoded {
        char32_t character;
        std::size_t length;
    };

    void prepare();
    // The character that starts at the position, or none when the bytes
    // there are not valid in the set.
    std::optional<Decoded> decodeAt(std::string_view text, std::size_t position) const;

    std::string codeSet_;
    bool utf8_ = false;
    bool asAscii_ = true;
    // The columns of each glyph by wcwidth(3) in the locale; none for a
    // locale that is not installed and whose set is not UTF-8.
    std::optional<ColumnTable> columns_;
    // From UTF-8 to the set, for the glyphs, and from the set to UTF-32,
    // for the names; each conversion starts from the initial state.
    iconv_t encoder_ = reinterpret_cast<iconv_t>(-1);
    iconv_t decoder_ = reinterpret_cast<iconv_t>(-1);
};

// The glyphs in a character set that iconv(3) knows by this name, as for a
// locale of that set that is not installed.
code_page::GlyphTable glyphsInCodeSet(std::string_view codeSet);

// The glyphs in the character set of the user's locale.
code_page::GlyphTable glyphsOfLocale();

}  // namespace kolla::platform
