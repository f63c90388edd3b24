#include "files/agreeing_lines.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace kolla {
namespace {

// Checks that a stretch is what reading both buffers line by line would
// give alike: whole equal lines with the same line ends, none longer than
// the limit, no 1Ah, and file 1 not at its end afterwards.
void expectValidStretch(const std::string& first, const std::string& second, std::size_t limit,
    const AgreeingStretch& stretch)
{
    ASSERT_LE(stretch.bytes, first.size());
    ASSERT_LE(stretch.bytes, second.size());
    EXPECT_EQ(first.substr(0, stretch.bytes), second.substr(0, stretch.bytes));
    std::uint64_t lines = 0;
    std::size_t lineStart = 0;
    for (std::size_t index = 0; index < stretch.bytes; ++index) {
        ASSERT_NE(first[index], '\x1A') << "at " << index;
        if (first[index] != '\r')
            continue;
        EXPECT_LE(index - lineStart, limit) << "line at " << lineStart;
        ++lines;
        // Both files must agree on whether a line feed follows.
        ASSERT_LT(index + 1, first.size());
        ASSERT_LT(index + 1, second.size());
        EXPECT_EQ(first[index + 1] == '\n', second[index + 1] == '\n');
        if (first[index + 1] == '\n')
            ++index;
        lineStart = index + 1;
    }
    EXPECT_EQ(lineStart, stretch.bytes) << "the stretch ends inside a line";
    EXPECT_EQ(lines, stretch.lines);
    if (stretch.lines > 0) {
        ASSERT_LT(stretch.bytes, first.size()) << "file 1 would be at its end";
        EXPECT_NE(first[stretch.bytes], '\x1A');
    }
}

TEST(AgreeingLines, CasesAtTheEdges)
{
    struct Case {
        const char* name;
        std::string first;
        std::string second;
        std::uint64_t lines;
        std::size_t bytes;
    };
    const Case cases[] = {
        {"empty buffers", "", "", 0, 0},
        {"equal lines, more to come", "a\r\nb\r\nc", "a\r\nb\r\nc", 2, 6},
        {"difference in the second line", "a\r\nbX\r\nc", "a\r\nbY\r\nc", 1, 3},
        {"line feed status unknown at the buffer's end", "a\r", "a\r", 0, 0},
        {"line feed in one file only", "a\rb\r\nc", "a\r\nb\r\nc", 0, 0},
        {"lone line feed is content", "a\nb\rc", "a\nb\rc", 1, 4},
        {"1Ah ends the data", "a\r\n\x1A", "a\r\n\x1A", 0, 0},
        {"1Ah within a later line", "a\r\nb\x1A\r\nc", "a\r\nb\x1A\r\nc", 1, 3},
        {"nothing after the last line end", "a\r\nb\r\n", "a\r\nb\r\n", 1, 3},
        {"second file longer", "a\r\nb", "a\r\nb\r\nmore", 1, 3},
        {"empty lines", "\r\r\r\nx", "\r\r\r\nx", 3, 4},
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.name);
        const AgreeingStretch stretch = findAgreeingLines(entry.first, entry.second, 32'750);
        EXPECT_EQ(stretch.lines, entry.lines);
        EXPECT_EQ(stretch.bytes, entry.bytes);
        expectValidStretch(entry.first, entry.second, 32'750, stretch);
    }
}

TEST(AgreeingLines, StopsAtADifferenceOrA1AhAtAnyOffset)
{
    // Lines of five bytes, "abcd\r", so that a stop falls at every offset
    // within the steps of the vector scan. A line belongs to the stretch
    // when the byte after its carriage return is agreed too.
    std::string text;
    while (text.size() < 200)
        text += "abcd\r";
    for (const bool endOfData : {false, true}) {
        for (std::size_t stop = 0; stop < 150; ++stop) {
            SCOPED_TRACE((endOfData ? "1Ah at " : "difference at ") + std::to_string(stop));
            std::string first = text;
            std::string second = text;
            if (endOfData)
                first[stop] = second[stop] = '\x1A';
            else
                second[stop] = second[stop] == 'a' ? 'b' : 'a';
            const AgreeingStretch stretch = findAgreeingLines(first, second, 32'750);
            const std::uint64_t lines = stop >= 6 ? (stop - 6) / 5 + 1 : 0;
            EXPECT_EQ(stretch.lines, lines);
            EXPECT_EQ(stretch.bytes, 5 * lines);
        }
    }
}

TEST(AgreeingLines, StopsBeforeALineOverTheLimit)
{
    const std::size_t limit = 100;
    for (const std::size_t longLine : {limit, limit + 1, 3 * limit}) {
        SCOPED_TRACE(longLine);
        const std::string text = "short\r\n" + std::string(longLine, 'x') + "\r\nnext\r\nafter";
        const AgreeingStretch stretch = findAgreeingLines(text, text, limit);
        expectValidStretch(text, text, limit, stretch);
        // A line at the limit is taken; a longer one is left to the slow path.
        EXPECT_EQ(stretch.lines, longLine <= limit ? 3U : 1U);
    }
}

TEST(AgreeingLines, CoversNearlyAllOfTwoEqualBuffers)
{
    std::string text;
    while (text.size() < 256 * 1024)
        text += "a line of ordinary text, " + std::to_string(text.size()) + "\r\n";
    const AgreeingStretch stretch = findAgreeingLines(text, text, 32'750);
    expectValidStretch(text, text, 32'750, stretch);
    // Only the last line stays: nothing of file 1 would follow it.
    EXPECT_GE(stretch.bytes + 64, text.size());
}

TEST(AgreeingLines, CountsEveryLineOfBuffersDenseWithLineEnds)
{
    // Every byte lane of the vector count meets a line end in every step,
    // over far more steps than a lane could count without being emptied.
    struct Case {
        const char* name;
        std::string text;
        std::uint64_t lines;
    };
    const Case cases[] = {
        {"empty lines", std::string(40'000, '\r') + "x", 40'000},
        {"empty lines with line feeds",
            [] {
                std::string text;
                for (int line = 0; line < 20'000; ++line)
                    text += "\r\n";
                return text + "x";
            }(),
            20'000},
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.name);
        const AgreeingStretch stretch = findAgreeingLines(entry.text, entry.text, 32'750);
        EXPECT_EQ(stretch.lines, entry.lines);
        EXPECT_EQ(stretch.bytes, entry.text.size() - 1);
    }
}

TEST(AgreeingLines, RandomBuffersGiveValidStretches)
{
    std::mt19937 random(20261222);
    const char alphabet[] = {'a', 'b', '\r', '\r', '\n', '\x1A'};
    std::uniform_int_distribution<int> pick(0, 5);
    std::uniform_int_distribution<int> rare(0, 99);
    for (int round = 0; round < 20'000; ++round) {
        std::string first;
        const std::size_t size = static_cast<std::size_t>(rare(random));
        for (std::size_t index = 0; index < size; ++index) {
            char byte = alphabet[pick(random)];
            if (byte == '\x1A' && rare(random) < 90)
                byte = 'a';
            first.push_back(byte);
        }
        std::string second = first;
        if (!second.empty() && rare(random) < 50)
            second[static_cast<std::size_t>(rare(random)) % second.size()] = alphabet[pick(random)];
        second.resize(
            static_cast<std::size_t>(rare(random)) % (second.size() + 1) + (rare(random) < 50 ? second.size() : 0));
        const std::size_t limit = static_cast<std::size_t>(1 + rare(random) % 12);
        const AgreeingStretch stretch = findAgreeingLines(first, second, limit);
        expectValidStretch(first, second, limit, stretch);
        if (::testing::Test::HasFailure()) {
            ADD_FAILURE() << "round " << round;
            return;
        }
    }
}

}  // namespace
}  // namespace kolla
