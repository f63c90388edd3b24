// Any name through the quoting for standard error, read by UTF-8, by a set
// of one byte per character, or by a set of two bytes per character whose
// second byte may be a backslash or a quote (the first input byte chooses):
// the text holds no byte that a terminal acts on and no byte of no
// character; a shell reads it back as the name, whether it takes the bytes
// one by one or the characters whole; and a name of plain letters, digits
// and . - _ / stays as it is.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "fakes/fake_standard_streams.h"
#include "strings/quoted_name.h"

namespace {

using kolla::testing::FakeStandardStreams;

[[noreturn]] void fail(const char* what, std::string_view name, std::string_view shown)
{
    std::fprintf(stderr, "quoted_name: %s\n  name:", what);
    for (const char byte : name)
        std::fprintf(stderr, " %02x", static_cast<unsigned char>(byte));
    std::fprintf(stderr, "\n  shown:");
    for (const char byte : shown)
        std::fprintf(stderr, " %02x", static_cast<unsigned char>(byte));
    std::fprintf(stderr, "\n");
    std::abort();
}

bool plainByte(char byte)
{
    return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') ||
        std::string_view{"._-/"}.find(byte) != std::string_view::npos;
}

// Bytes that a POSIX shell takes as themselves outside quotes anywhere in a
// word, beyond plainByte's.
bool unquotedByte(char byte)
{
    return plainByte(byte) || std::string_view{"%+,:@"}.find(byte) != std::string_view::npos;
}

// A word as a POSIX shell reads it, the dollar-single-quotes of POSIX.1-2024
// included: by bytes, as dash does, or with each character of the set taken
// whole wherever a shell that knows the set copies it, as bash does outside
// quotes, between single quotes and within $'...'. None when the word is
// not one word of literal bytes.
class WordReader {
public:
    WordReader(std::string_view word, FakeStandardStreams& set, bool wholeCharacters)
        : word_(word), set_(set), whole_(wholeCharacters)
    {
    }

    std::optional<std::string> read()
    {
        std::string bytes;
        while (position_ < word_.size()) {
            const char byte = word_[position_];
            if (byte == '\\') {
                if (position_ + 1 >= word_.size())
                    return std::nullopt;
                bytes += word_[position_ + 1];
                position_ += 2;
            } else if (byte == '\'') {
                ++position_;
                if (!singleQuoted(bytes))
                    return std::nullopt;
            } else if (byte == '$' && position_ + 1 < word_.size() && word_[position_ + 1] == '\'') {
                position_ += 2;
                if (!dollarQuoted(bytes))
                    return std::nullopt;
            } else if (static_cast<unsigned char>(byte) >= 0x80) {
                const std::size_t length = characterLength();
                bytes.append(word_.substr(position_, length));
                position_ += length;
            } else if (unquotedByte(byte)) {
                bytes += byte;
                ++position_;
            } else {
                // A blank, a glob, an expansion, an operator: not a literal.
                return std::nullopt;
            }
        }
        return bytes;
    }

private:
    // The bytes that a shell copies as one at the position.
    std::size_t characterLength()
    {
        if (!whole_)
            return 1;
        const kolla::platform::ErrorCharacter character = set_.errorCharacterAt(word_.substr(position_));
        return character.length == 0 || character.length > word_.size() - position_ ? 1 : character.length;
    }

    bool singleQuoted(std::string& bytes)
    {
        while (position_ < word_.size()) {
            if (word_[position_] == '\'') {
                ++position_;
                return true;
            }
            const std::size_t length = characterLength();
            bytes.append(word_.substr(position_, length));
            position_ += length;
        }
        return false;
    }

    static int digitValue(char byte, int base)
    {
        int value = -1;
        if (byte >= '0' && byte <= '9')
            value = byte - '0';
        else if (byte >= 'a' && byte <= 'f')
            value = byte - 'a' + 10;
        else if (byte >= 'A' && byte <= 'F')
            value = byte - 'A' + 10;
        return value < base ? value : -1;
    }

    // The end is found byte by byte, a backslash taking the byte after it
    // along; the escapes are then undone, characters copied whole.
    bool dollarQuoted(std::string& bytes)
    {
        const std::size_t start = position_;
        while (position_ < word_.size() && word_[position_] != '\'')
            position_ += word_[position_] == '\\' ? 2 : 1;
        if (position_ >= word_.size())
            return false;
        const std::string_view body = word_.substr(start, position_ - start);
        ++position_;
        std::size_t index = 0;
        while (index < body.size()) {
            if (body[index] != '\\') {
                std::size_t length = 1;
                if (whole_ && static_cast<unsigned char>(body[index]) >= 0x80) {
                    const kolla::platform::ErrorCharacter character = set_.errorCharacterAt(body.substr(index));
                    if (character.length != 0 && character.length <= body.size() - index)
                        length = character.length;
                }
                bytes.append(body.substr(index, length));
                index += length;
                continue;
            }
            const char escape = body[index + 1];
            index += 2;
            constexpr std::string_view letters = "abefnrtv";
            constexpr std::string_view values = "\a\b\x1b\f\n\r\t\v";
            int value = -1;
            if (const std::size_t letter = letters.find(escape); letter != std::string_view::npos) {
                value = static_cast<unsigned char>(values[letter]);
            } else if (escape == '\\' || escape == '\'' || escape == '"') {
                value = static_cast<unsigned char>(escape);
            } else if (digitValue(escape, 8) >= 0) {
                value = digitValue(escape, 8);
                for (int more = 0; more < 2 && index < body.size() && digitValue(body[index], 8) >= 0; ++more)
                    value = value * 8 + digitValue(body[index++], 8);
            } else if (escape == 'x' && index < body.size() && digitValue(body[index], 16) >= 0) {
                value = 0;
                for (int more = 0; more < 2 && index < body.size() && digitValue(body[index], 16) >= 0; ++more)
                    value = value * 16 + digitValue(body[index++], 16);
            } else {
                // Left as it is by one shell, refused by another.
                return false;
            }
            // A zero byte ends the text to a shell; more than a byte is none.
            if (value <= 0 || value > 0xff)
                return false;
            bytes += static_cast<char>(value);
        }
        return true;
    }

    std::string_view word_;
    FakeStandardStreams& set_;
    bool whole_;
    std::size_t position_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    FakeStandardStreams reader;
    constexpr FakeStandardStreams::ReaderSet sets[] = {FakeStandardStreams::ReaderSet::utf8,
        FakeStandardStreams::ReaderSet::latin1, FakeStandardStreams::ReaderSet::doubleByte};
    reader.readerSet = sets[data[0] % 3];
    const bool utf8 = reader.readerSet == FakeStandardStreams::ReaderSet::utf8;
    const std::string_view name(reinterpret_cast<const char*>(data + 1), size - 1);
    // No name on a command line holds a zero byte.
    if (name.find('\0') != std::string_view::npos)
        return 0;

    const std::string shown = kolla::quotedName(name, reader);

    for (const char byte : shown) {
        const auto value = static_cast<unsigned char>(byte);
        if (value < 0x20 || value == 0x7f || (!utf8 && value >= 0x80 && value < 0xa0))
            fail("a byte that a terminal acts on", name, shown);
    }
    for (std::string_view rest = shown; !rest.empty();) {
        const kolla::platform::ErrorCharacter character = reader.errorCharacterAt(rest);
        if (character.length == 0 || character.length > rest.size())
            fail("bytes of no character", name, shown);
        if (character.control)
            fail("a control", name, shown);
        rest.remove_prefix(character.length);
    }
    for (const bool whole : {false, true}) {
        if (WordReader(shown, reader, whole).read() != name)
            fail(whole ? "read back as other bytes by characters" : "read back as other bytes by bytes", name, shown);
    }
    bool plain = !name.empty();
    for (const char byte : name)
        plain = plain && plainByte(byte);
    if (plain && shown != name)
        fail("a plain name quoted", name, shown);
    return 0;
}
