/*
 * Turns byte strings into readable text for failure messages. The long display cuts the input into
 * pieces, writes each on a line of its own behind its byte offset and leaves out the middle of a
 * long input; the short one puts everything on a single quoted line. Both escape character by
 * character through the same function.
 */
#include "support/bytes.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdio>
#include <vector>

namespace kolla::testing {

namespace {

constexpr std::size_t widestPiece = 64;
// Beyond this many pieces only the first and the last are shown.
constexpr std::size_t shownAtStart = 48;
constexpr std::size_t shownAtEnd = 16;

void appendEscaped(std::string& text, char character)
{
    constexpr std::string_view hexDigits = "0123456789ABCDEF";
    switch (character) {
    case '\r':
        text += "\\r";
        return;
    case '\n':
        text += "\\n";
        return;
    case '\t':
        text += "\\t";
        return;
    case '\\':
        text += "\\\\";
        return;
    case '"':
        text += "\\\"";
        return;
    default:
        break;
    }
    // A plain char may be signed, and a negative value would give a wrong index into the digits.
    // The byte 0x9a becomes \x9A.
    const auto byte = static_cast<unsigned char>(character);
    if (byte >= 0x20 && byte < 0x7f) {
        text.push_back(character);
        return;
    }
    text += "\\x";
    text.push_back(hexDigits[byte >> 4]);
    text.push_back(hexDigits[byte & 0x0f]);
}

// Each line of the bytes, its line feed included, cut into pieces no wider
// than widestPiece.
std::vector<std::string_view> piecesOf(std::string_view bytes)
{
    // The pieces are views into the caller's bytes, which must outlive them. A line of 100 bytes
    // and its line feed gives pieces of 64 and 37 bytes; empty input gives none.
    std::vector<std::string_view> pieces;
    while (!bytes.empty()) {
        const std::size_t lineEnd = bytes.find('\n');
        std::size_t length = lineEnd == std::string_view::npos ? bytes.size() : lineEnd + 1;
        length = std::min(length, widestPiece);
        pieces.push_back(bytes.substr(0, length));
        bytes.remove_prefix(length);
    }
    return pieces;
}

}  // namespace

std::string printableBytes(std::string_view bytes)
{
    std::string text = std::to_string(bytes.size()) + (bytes.size() == 1 ? " byte" : " bytes");
    const std::vector<std::string_view> pieces = piecesOf(bytes);
    std::size_t offset = 0;
    for (std::size_t index = 0; index < pieces.size(); ++index) {
        // With 65 pieces, the one at index 48 is left out and the same pass goes on to write index
        // 49, the first of the last 16. The skipped bytes count towards the offset, so the
        // positions after the gap stay true.
        if (pieces.size() > shownAtStart + shownAtEnd && index == shownAtStart) {
            std::size_t skipped = 0;
            for (; index < pieces.size() - shownAtEnd; ++index)
                skipped += pieces[index].size();
            text += "\n  ... " + std::to_string(skipped) + " bytes ...";
            offset += skipped;
        }
        std::array<char, 16> position{};
        std::snprintf(position.data(), position.size(), "%8zu", offset);
        text += "\n  ";
        text += position.data();
        text += " \"";
        for (const char character : pieces[index])
            appendEscaped(text, character);
        text += '"';
        offset += pieces[index].size();
    }
    return text;
}

std::string quotedBytes(std::string_view bytes)
{
    std::string text = "\"";
    for (const char character : bytes)
        appendEscaped(text, character);
    return text + '"';
}

void PrintTo(const Bytes& bytes, std::ostream* stream)
{
    *stream << printableBytes(bytes.bytes());
}

}  // namespace kolla::testing
