// Names on standard error: as they are where every byte is itself to a
// shell and the reader shows every character, quoted as a shell takes them
// back where not.

#include <gtest/gtest.h>

#include <string>

#include "fakes/fake_standard_streams.h"
#include "strings/quoted_name.h"

namespace kolla {
namespace {

using ReaderSet = testing::FakeStandardStreams::ReaderSet;

struct Case {
    const char* what;
    std::string name;
    std::string shown;
};

void expectShown(ReaderSet set, const Case& entry)
{
    SCOPED_TRACE(entry.what);
    testing::FakeStandardStreams reader;
    reader.readerSet = set;
    const std::string shown = quotedName(entry.name, reader);
    EXPECT_EQ(shown, entry.shown);
    for (const char byte : shown) {
        const auto value = static_cast<unsigned char>(byte);
        EXPECT_FALSE(value < 0x20 || value == 0x7f) << "byte " << int{value};
    }
}

TEST(QuotedName, HostileNamesBecomeOneLineWithNoByteATerminalActsOn)
{
    // The fake reader takes the bytes as UTF-8.
    const Case cases[] = {
        {"plain", "alt.txt", "alt.txt"},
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
    for (const Case& entry : cases)
        expectShown(ReaderSet::utf8, entry);
}

// Two names never show as one text: a name that holds a byte that a shell
// takes as more than itself goes between single quotes.
TEST(QuotedName, BytesThatAShellActsOnAreQuoted)
{
    const Case cases[] = {
        {"the empty name", "", "''"},
        {"the bytes every shell leaves alone", "Alt-2_x/y.txt:+,@%", "Alt-2_x/y.txt:+,@%"},
        {"blank, quote and backslash", "my file's \\.txt", "'my file'\\''s \\.txt'"},
        {"a name spelt as the escape of another", "$'\\001'", "'$'\\''\\001'\\'"},
        {"a quote alone", "'", "\\'"},
        {"quotes at both ends", "'a'", "\\''a'\\'"},
    };
    for (const Case& entry : cases)
        expectShown(ReaderSet::utf8, entry);
    for (const char special : std::string_view{" !\"#$&()*;<=>?[]^`{|}~"}) {
        const std::string name = std::string("a") + special + "b";
        expectShown(ReaderSet::utf8, {name.c_str(), name, "'" + name + "'"});
    }
}

// Where a character may end in a byte below 80h, as in Big5 or Shift_JIS,
// no character is split by escapes, and a backslash or a quote that ends
// one is never taken for a shell's own.
TEST(QuotedName, NoCharacterOfASetOfTwoBytesIsSplit)
{
    const Case cases[] = {
        {"ending in @, a byte that stands as it is", "\xa4\x40.txt", "\xa4\x40.txt"},
        {"ending in a backslash", "\xa5\x5c.txt", "'\xa5\x5c.txt'"},
        {"ending in a backslash, before a quote", "\xa5\x5c'", "'\xa5\x5c'\\'"},
        {"ending in a backslash, before a control", "\xa5\x5c\x01.txt", "$'\\245\\134\\001.txt'"},
        {"ending in a quote", "\xa5'.txt", "$'\\245\\047.txt'"},
        {"of bytes from 80h on, beside a control", "\xa4\xa4 x\x01", "$'\xa4\xa4 x\\001'"},
        {"starting with a C1 byte", "\x81\x40", "$'\\201\\100'"},
        {"ending in a C1 byte", "\xe0\x9b", "$'\\340\\233'"},
        {"cut short", "a\xa5", "$'a\\245'"},
    };
    for (const Case& entry : cases)
        expectShown(ReaderSet::doubleByte, entry);
}

TEST(QuotedName, ASetOfOneByteShowsItsLettersAndEscapesItsControls)
{
    const Case cases[] = {
        {"a letter", "m\xfcsli.txt", "m\xfcsli.txt"},
        {"a letter and a blank", "K\xe4se Brot", "'K\xe4se Brot'"},
        {"a C1 control",
            "\x9b"
            "2J",
            "$'\\2332J'"},
    };
    for (const Case& entry : cases)
        expectShown(ReaderSet::latin1, entry);
}

}  // namespace
}  // namespace kolla
