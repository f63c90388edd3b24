// Names on standard error: as they are where the reader shows every
// character, quoted as a shell takes them back where not.

#include <gtest/gtest.h>

#include <string>

#include "fakes/fake_standard_streams.h"
#include "strings/quoted_name.h"

namespace kolla {
namespace {

TEST(QuotedName, HostileNamesBecomeOneLineWithNoByteATerminalActsOn)
{
    struct Case {
        const char* what;
        std::string name;
        std::string shown;
    };
    // The fake reader takes the bytes as UTF-8.
    const Case cases[] = {
        {"plain", "alt.txt", "alt.txt"},
        {"blank, quote and backslash alone", "my file's \\.txt", "my file's \\.txt"},
        {"a letter of the set", "m\xc3\xbcsli.txt", "m\xc3\xbcsli.txt"},
        {"title and clear", "\x1b]2;TITLE\a\x1b[2J", "$'\\033]2;TITLE\\a\\033[2J'"},
        {"a forged second line", "x\nkolla: y.txt: file not found (error 53)",
            "$'x\\nkolla: y.txt: file not found (error 53)'"},
        {"carriage return, tab and the rest", "a\rb\tc\bd\fe\vf", "$'a\\rb\\tc\\bd\\fe\\vf'"},
        {"DEL", "del\x7f.txt", "$'del\\177.txt'"},
        {"a C1 control",
            "csi\xc2\x9b"
            "2J",
            "$'csi\\302\\2332J'"},
        {"a byte of no character", "alt\x9a.txt", "$'alt\\232.txt'"},
        {"a character cut short", "alt\xc3", "$'alt\\303'"},
        {"quote and backslash beside a control", "it's\\\x01", "$'it\\'s\\\\\\001'"},
        {"a digit after an escape",
            "\x01"
            "7",
            "$'\\0017'"},
    };
    testing::FakeStandardStreams reader;
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.what);
        const std::string shown = quotedName(entry.name, reader);
        EXPECT_EQ(shown, entry.shown);
        for (const char byte : shown) {
            const auto value = static_cast<unsigned char>(byte);
            EXPECT_FALSE(value < 0x20 || value == 0x7f) << "byte " << int{value};
        }
    }
}

}  // namespace
}  // namespace kolla
