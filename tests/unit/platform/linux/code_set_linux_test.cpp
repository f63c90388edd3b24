// The locale's character set: how the names typed read as code page 437 and
// which glyphs the terminal is sent. Locales that the system may lack are
// made with localedef into a directory of the test's own.

#include <gtest/gtest.h>

#include <bit>
#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>

#include <iconv.h>
#include <langinfo.h>

#include "code_page/code_page_437.h"
#include "platform/linux/code_set_linux.h"
#include "screen/terminal_renderer.h"
#include "support/environment_variable.h"
#include "support/made_locales.h"

namespace kolla::platform {
namespace {

constexpr char32_t lacking = CodeSet::lackingCharacter;

// The locales of the cases, each made once.
using testing::LocaleSource;

constexpr LocaleSource localeSources[] = {
    {"C", nullptr, nullptr},
    {"C.UTF-8", nullptr, nullptr},
    {"de_DE.ISO-8859-1", "de_DE", "ISO-8859-1"},
    {"ru_RU.KOI8-R", "ru_RU", "KOI8-R"},
    {"ja_JP.EUC-JP", "ja_JP", "EUC-JP"},
    // A set that no terminal speaks, named but not installed.
    {"xx_XX.UTF-16", nullptr, nullptr},
};

class LocaleCodeSetTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { locales_ = std::make_unique<testing::MadeLocales>(localeSources, "kolla-locales"); }
    static void TearDownTestSuite() { locales_.reset(); }

    // Skips the test when the locale could not be made here.
    static bool available(const std::string& locale) { return locales_->available(locale); }

    // The set of the locale, found as the program finds it.
    template <typename Use>
    static void inLocale(const std::string& locale, Use use)
    {
        const std::string path = locales_->localePath();
        const testing::EnvironmentVariable locales{"LOCPATH", path.c_str()};
        const testing::EnvironmentVariable all{"LC_ALL", locale.c_str()};
        const LocaleCodeSet codeSet;
        use(codeSet);
    }

    static inline std::unique_ptr<testing::MadeLocales> locales_;
};

struct NameCase {
    const char* locale;
    std::string typed;
    std::u32string characters;
};

// Glyphs beyond ASCII need the C library's conversion modules and a UTF-8
// locale compiled in the program's byte order. Where an emulated run lacks
// them every such glyph is '?': a fault of the machine, told apart here from
// one of the program.
TEST_F(LocaleCodeSetTest, ConversionFromCodePage437AndTheUtf8LocaleWorkHere)
{
    const iconv_t conversion = ::iconv_open("UTF-8", "CP437");
    EXPECT_NE(conversion, reinterpret_cast<iconv_t>(-1))
        << "no conversion from code page 437: the C library's conversion modules are missing (GCONV_PATH)";
    if (conversion != reinterpret_cast<iconv_t>(-1))
        ::iconv_close(conversion);
    inLocale("C.UTF-8", [](const LocaleCodeSet&) {
        const std::string previous = std::setlocale(LC_CTYPE, nullptr);
        ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr)
            << "C.UTF-8 is not taken: missing, or compiled in the other byte order (LOCPATH)";
        EXPECT_STREQ(::nl_langinfo(CODESET), "UTF-8");
        std::setlocale(LC_CTYPE, previous.c_str());
    });
}

TEST_F(LocaleCodeSetTest, NamesTypedReadAsCodePage437)
{
    const NameCase cases[] = {
        {"C", "m\xC3\xBCsli.txt", U"m\u00C3\u00BCsli.txt"},
        {"C.UTF-8", "m\xC3\xBCsli.txt", U"m\x81sli.txt"},
        {"C.UTF-8", "\xE2\x82\xAC", {lacking + U'\u20AC'}},
        {"C.UTF-8", "\xE2\x98\xBA", U"\x01"},
        // Bytes not valid in the set stand for themselves: an incomplete
        // character at the end, a lone continuation byte, a name that a DOS
        // program wrote.
        {"C.UTF-8", "a\xC3", U"a\u00C3"},
        {"C.UTF-8",
            "\x9A"
            "a\xC3"
            "b",
            U"\u009Aa\u00C3b"},
        {"de_DE.ISO-8859-1", "m\xFCsli.txt", U"m\x81sli.txt"},
        {"ru_RU.KOI8-R", "\xC1\xA0", {lacking + U'\u0430', U'\u00CD'}},
        {"ja_JP.EUC-JP",
            "\xA4\xA2\xA6\xC1"
            "a",
            {lacking + U'\u3042', U'\u00E0', U'a'}},
        {"xx_XX.UTF-16", "m\xC3\xBCsli", U"m\u00C3\u00BCsli"},
    };
    for (const NameCase& entry : cases) {
        SCOPED_TRACE(entry.locale);
        if (!available(entry.locale))
            continue;
        inLocale(entry.locale, [&](const LocaleCodeSet& codeSet) {
            EXPECT_EQ(codeSet.codePage437Characters(entry.typed), entry.characters);
        });
    }
}

// A few bytes of code page 437 and what the terminal is sent for each.
struct GlyphCase {
    const char* locale;
    std::map<unsigned char, std::string> glyphs;
};

TEST_F(LocaleCodeSetTest, GlyphsAreOneColumnWithoutAControl)
{
    const GlyphCase cases[] = {
        {"C", {{0x00, " "}, {0x41, "A"}, {0x01, "?"}, {0x84, "?"}, {0xB3, "?"}}},
        {"C.UTF-8", {{0x01, "\xE2\x98\xBA"}, {0x84, "\xC3\xA4"}, {0xB3, "\xE2\x94\x82"}, {0xFF, "\xC2\xA0"}}},
        {"de_DE.ISO-8859-1", {{0x84, "\xE4"}, {0xE1, "\xDF"}, {0xB3, "?"}, {0x7F, "?"}}},
        // Its box drawing lies on the C1 controls, some of it above them.
        {"ru_RU.KOI8-R", {{0xB3, "?"}, {0xC4, "?"}, {0xCD, "\xA0"}, {0x41, "A"}}},
        // Greek and box drawing take two columns there.
        {"ja_JP.EUC-JP", {{0xE0, "?"}, {0xC4, "?"}, {0x41, "A"}}},
        {"xx_XX.UTF-16", {{0x00, " "}, {0x41, "A"}, {0x84, "?"}, {0xB3, "?"}}},
    };
    for (const GlyphCase& entry : cases) {
        SCOPED_TRACE(entry.locale);
        if (!available(entry.locale))
            continue;
        inLocale(entry.locale, [&](const LocaleCodeSet& codeSet) {
            const code_page::GlyphTable table = codeSet.glyphs();
            for (const auto& [byte, glyph] : entry.glyphs)
                EXPECT_EQ(table[byte], glyph) << "byte " << static_cast<int>(byte);
            for (const std::string& sent : table) {
                ASSERT_FALSE(sent.empty());
                for (const char part : sent)
                    EXPECT_GE(static_cast<unsigned char>(part), 0x20) << "a C0 control in " << sent;
            }
        });
    }
}

TEST_F(LocaleCodeSetTest, EveryLocaleOfTheTableCanBeMade)
{
    for (const LocaleSource& locale : localeSources) {
        if (!available(locale.name))
            GTEST_SKIP() << locale.name << " cannot be made here (localedef and the package locales)";
    }
}

// The glyphs of a code set as the renderer sends them.
// The code point of a glyph in UTF-8.
char32_t codePointOf(std::string_view glyph)
{
    const auto lead = static_cast<unsigned char>(glyph[0]);
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xe0 ? 2 : lead < 0xf0 ? 3 : 4;
    char32_t point = length == 1 ? lead : lead & (0xff >> (length + 1));
    for (std::size_t next = 1; next < length; ++next)
        point = (point << 6) | (static_cast<unsigned char>(glyph[next]) & 0x3f);
    return point;
}

// What a terminal must be sent for each byte under a character set: the
// glyph where the set has it, '?' where it has not, a blank for 00h.
using Expected = std::string (*)(unsigned char byte);

std::string inUtf8(unsigned char byte)
{
    return std::string(code_page::codePage437Glyph(byte));
}

std::string inLatin1(unsigned char byte)
{
    if (byte == 0)
        return " ";
    const char32_t point = codePointOf(code_page::codePage437Glyph(byte));
    if ((point >= 0x20 && point < 0x7f) || (point >= 0xa0 && point <= 0xff))
        return std::string(1, static_cast<char>(point));
    return "?";
}

std::string inAscii(unsigned char byte)
{
    if (byte == 0)
        return " ";
    return byte >= 0x20 && byte < 0x7f ? std::string(1, static_cast<char>(byte)) : "?";
}

struct CodeSetCase {
    const char* codeSet;
    Expected expected;
};

class RendererGlyphs : public ::testing::TestWithParam<CodeSetCase> {};

TEST_P(RendererGlyphs, SendEveryByteAsOneCharacterOfTheCodeSet)
{
    const CodeSetCase& codeSet = GetParam();
    std::string everyByte;
    std::string expected;
    for (int byte = 0; byte < 256; ++byte) {
        everyByte.push_back(static_cast<char>(byte));
        expected += codeSet.expected(static_cast<unsigned char>(byte));
    }
    // One column to spare, so that the run leaves the terminal's autowrap alone.
    screen::TerminalRenderer renderer({25, 258}, {glyphsInCodeSet(codeSet.codeSet), true});
    renderer.writeCells({1, 1}, "x", 7);
    renderer.output().clear();
    renderer.writeCells({1, 2}, everyByte, 7);
    EXPECT_EQ(renderer.output(), expected);
}

INSTANTIATE_TEST_SUITE_P(CodeSets, RendererGlyphs,
    ::testing::Values(CodeSetCase{"UTF-8", inUtf8}, CodeSetCase{"ISO-8859-1", inLatin1},
        CodeSetCase{"ANSI_X3.4-1968", inAscii}, CodeSetCase{"no such character set", inAscii}),
    [](const ::testing::TestParamInfo<CodeSetCase>& info) {
        std::string name;
        for (const char character : std::string_view(info.param.codeSet)) {
            if ((character >= '0' && character <= '9') || (character >= 'A' && character <= 'Z') ||
                (character >= 'a' && character <= 'z'))
                name.push_back(character);
        }
        return name;
    });

TEST(RendererGlyphs, GermanLettersInLatin1)
{
    screen::TerminalRenderer latin1({25, 80}, {glyphsInCodeSet("ISO-8859-1"), true});
    latin1.writeCells({1, 1}, "x", 7);
    latin1.output().clear();
    latin1.writeCells({1, 2}, "\x84\x94\x81\xe1\x82\xc9", 7);
    EXPECT_EQ(latin1.output(), "\xe4\xf6\xfc\xdf\xe9?") << "\xc9 is a box corner";
}

}  // namespace
}  // namespace kolla::platform
