// The run passes over lines that both files agree on in bulk: the stretch
// found in two buffers without building any line, its line count added to
// the single-precision counter, and whole runs held against a plain
// line-by-line model on data placed around the boundaries of the host's
// read blocks.

#include "files/agreeing_lines.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "fakes/fake_host.h"
#include "platform/host_files.h"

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

// Each scan on the same inputs: the library's, which processors without
// the vector code take, and the vector code where this build has it.
class AgreeingLines : public ::testing::TestWithParam<AgreementScan> {
protected:
    static AgreeingStretch find(std::string_view first, std::string_view second, std::size_t limit)
    {
        return findAgreeingLines(first, second, limit, GetParam());
    }
};

TEST_P(AgreeingLines, CasesAtTheEdges)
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
        const AgreeingStretch stretch = find(entry.first, entry.second, 32'750);
        EXPECT_EQ(stretch.lines, entry.lines);
        EXPECT_EQ(stretch.bytes, entry.bytes);
        expectValidStretch(entry.first, entry.second, 32'750, stretch);
    }
}

TEST_P(AgreeingLines, StopsAtADifferenceOrA1AhAtAnyOffset)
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
            const AgreeingStretch stretch = find(first, second, 32'750);
            const std::uint64_t lines = stop >= 6 ? (stop - 6) / 5 + 1 : 0;
            EXPECT_EQ(stretch.lines, lines);
            EXPECT_EQ(stretch.bytes, 5 * lines);
        }
    }
}

TEST_P(AgreeingLines, StopsBeforeALineOverTheLimit)
{
    const std::size_t limit = 100;
    for (const std::size_t longLine : {limit, limit + 1, 3 * limit}) {
        SCOPED_TRACE(longLine);
        const std::string text = "short\r\n" + std::string(longLine, 'x') + "\r\nnext\r\nafter";
        const AgreeingStretch stretch = find(text, text, limit);
        expectValidStretch(text, text, limit, stretch);
        // A line at the limit is taken; a longer one is left to the slow path.
        EXPECT_EQ(stretch.lines, longLine <= limit ? 3U : 1U);
    }
}

TEST_P(AgreeingLines, CoversNearlyAllOfTwoEqualBuffers)
{
    std::string text;
    while (text.size() < 256 * 1024)
        text += "a line of ordinary text, " + std::to_string(text.size()) + "\r\n";
    const AgreeingStretch stretch = find(text, text, 32'750);
    expectValidStretch(text, text, 32'750, stretch);
    // Only the last line stays: nothing of file 1 would follow it.
    EXPECT_GE(stretch.bytes + 64, text.size());
}

TEST_P(AgreeingLines, CountsEveryLineOfBuffersDenseWithLineEnds)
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
        const AgreeingStretch stretch = find(entry.text, entry.text, 32'750);
        EXPECT_EQ(stretch.lines, entry.lines);
        EXPECT_EQ(stretch.bytes, entry.text.size() - 1);
    }
}

TEST_P(AgreeingLines, RandomBuffersGiveValidStretches)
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
        const AgreeingStretch stretch = find(first, second, limit);
        expectValidStretch(first, second, limit, stretch);
        if (::testing::Test::HasFailure()) {
            ADD_FAILURE() << "round " << round;
            return;
        }
    }
}

// The scans of this build, named for the test's output.
std::vector<AgreementScan> scansOfThisBuild()
{
    std::vector<AgreementScan> scans{AgreementScan::library};
    if (fastestAgreementScan() == AgreementScan::vectors)
        scans.push_back(AgreementScan::vectors);
    return scans;
}

INSTANTIATE_TEST_SUITE_P(Scans, AgreeingLines, ::testing::ValuesIn(scansOfThisBuild()),
    [](const ::testing::TestParamInfo<AgreementScan>& info) {
        return std::string(info.param == AgreementScan::library ? "Library" : "Vectors");
    });

TEST(AgreementScans, FindTheSameStretchInTheSameBuffers)
{
    if (fastestAgreementScan() != AgreementScan::vectors)
        GTEST_SKIP() << "this build has the library's scan only";
    // Long agreeing runs with a rare stop, so that every step width of the
    // vector code is crossed and stopped in.
    std::mt19937 random(20270101);
    std::uniform_int_distribution<int> length(0, 1200);
    std::uniform_int_distribution<int> percent(0, 99);
    for (int round = 0; round < 5'000; ++round) {
        std::string first;
        const auto size = static_cast<std::size_t>(length(random));
        for (std::size_t index = 0; index < size; ++index) {
            const int roll = percent(random);
            first.push_back(roll < 6 ? '\r'
                    : roll < 9       ? '\n'
                    : roll == 99     ? '\x1A'
                                     : static_cast<char>('a' + roll % 26));
        }
        std::string second = first;
        if (!second.empty() && percent(random) < 70)
            second[static_cast<std::size_t>(length(random)) % second.size()] ^= 1;
        const std::size_t limit = static_cast<std::size_t>(1 + percent(random) * 3);
        const AgreeingStretch library = findAgreeingLines(first, second, limit, AgreementScan::library);
        const AgreeingStretch vectors = findAgreeingLines(first, second, limit, AgreementScan::vectors);
        ASSERT_EQ(library.lines, vectors.lines) << "round " << round;
        ASSERT_EQ(library.bytes, vectors.bytes) << "round " << round;
    }
}

struct Outcome {
    std::string report;
    int exitCode = 0;
};

// The run as a plain loop over lines split by the line rules.
Outcome modelRun(const std::string& first, const std::string& second)
{
    struct Lines {
        std::vector<std::string> lines;
        std::size_t tooLongAt = SIZE_MAX;  // index of the first line over the limit
    };
    const auto split = [](const std::string& data) {
        Lines result;
        std::string line;
        bool inLine = false;
        for (std::size_t index = 0; index < data.size() && data[index] != '\x1A'; ++index) {
            inLine = true;
            if (data[index] != '\r') {
                line.push_back(data[index]);
                continue;
            }
            if (index + 1 < data.size() && data[index + 1] == '\n')
                ++index;
            if (line.size() > 32'750 && result.tooLongAt == SIZE_MAX)
                result.tooLongAt = result.lines.size();
            result.lines.push_back(line);
            line.clear();
            inLine = false;
        }
        if (inLine) {
            if (line.size() > 32'750 && result.tooLongAt == SIZE_MAX)
                result.tooLongAt = result.lines.size();
            result.lines.push_back(line);
        }
        return result;
    };
    const Lines firstLines = split(first);
    const Lines secondLines = split(second);
    Outcome outcome;
    const std::size_t cycles = std::max<std::size_t>(firstLines.lines.size(), 1);
    for (std::size_t cycle = 0; cycle < cycles; ++cycle) {
        if (cycle == firstLines.tooLongAt || cycle == secondLines.tooLongAt) {
            outcome.exitCode = 15;
            return outcome;
        }
        const std::string none;
        const std::string& one = cycle < firstLines.lines.size() ? firstLines.lines[cycle] : none;
        const std::string& two = cycle < secondLines.lines.size() ? secondLines.lines[cycle] : none;
        if (one != two) {
            const std::string number = " " + std::to_string(cycle + 1) + " ";
            outcome.report += number + " A.TXT: " + one + "\r\n" + number + " B.TXT: " + two + "\r\n";
        }
    }
    return outcome;
}

Outcome realRun(const std::string& first, const std::string& second)
{
    testing::FakeHost host;
    host.files.addFile("a.txt", first);
    host.files.addFile("b.txt", second);
    const ProgramResult result = host.run({"a.txt", "b.txt"});
    return {host.files.contents("AUSGABE.TXT"), result.exitCode};
}

// Lines of 60 to 99 bytes, CR LF ended, to at least the given size.
std::string text(std::size_t size, unsigned seed = 1)
{
    std::string data;
    unsigned state = seed;
    while (data.size() < size) {
        state = state * 1'103'515'245U + 12'345U;
        const std::size_t length = 60 + (state >> 16) % 40;
        for (std::size_t index = 0; index < length; ++index)
            data.push_back(static_cast<char>('a' + (state >> (index % 16)) % 26));
        data += "\r\n";
    }
    return data;
}

// The offset of the first line start at or after offset.
std::size_t lineStartFrom(const std::string& data, std::size_t offset)
{
    while (offset > 0 && data[offset - 1] != '\n')
        ++offset;
    return offset;
}

TEST(EqualLinesSkip, RunMatchesTheLineByLineModelAroundBlockBoundaries)
{
    constexpr std::size_t block = platform::hostBlockSize;
    const std::string base = text(3 * block);
    struct Case {
        const char* name;
        std::string first;
        std::string second;
    };
    std::vector<Case> cases;
    cases.push_back({"identical", base, base});
    for (const std::size_t at : {block - 1, block, block + 1, 2 * block}) {
        std::string changed = base;
        changed[at] = changed[at] == '\r' || changed[at] == '\n' ? changed[at] : '#';
        if (changed == base)
            changed[at + 2] = '#';
        cases.push_back({"one byte differs near a block boundary", base, changed});
    }
    {
        // The first file's CR is the last byte of its first block and its LF
        // the first of the next; the second file has one more line in front,
        // so the same CR LF lies inside its block.
        std::string first = base;
        std::size_t lineStart = block - 150;
        while (first[lineStart - 1] != '\n')
            --lineStart;
        const std::size_t carriageReturn = first.find('\r', lineStart);
        first.insert(lineStart, std::string(block - 1 - carriageReturn, 'p'));
        ASSERT_EQ(first[block - 1], '\r');
        ASSERT_EQ(first[block], '\n');
        std::string second = "extra line\r\n" + first;
        first = "extra line\r\n" + first.substr(12);
        cases.push_back({"CR LF split across blocks in one file only", first, second});
        std::string secondSplit = first;
        cases.push_back({"CR LF split in both", first, secondSplit});
    }
    {
        std::string stopped = base;
        stopped[lineStartFrom(stopped, block / 2)] = '\x1A';
        cases.push_back({"1Ah inside the agreeing lines", stopped, stopped});
        std::string other = stopped;
        other[other.size() - 10] = '#';
        cases.push_back({"1Ah before a difference", stopped, other});
    }
    {
        std::string longLine = base;
        longLine.insert(lineStartFrom(longLine, block / 2), std::string(32'751, 'L') + "\r\n");
        cases.push_back({"a line over the limit inside the agreeing lines", longLine, longLine});
        std::string atLimit = base;
        atLimit.insert(lineStartFrom(atLimit, block - 5), std::string(32'750, 'L') + "\r\n");
        cases.push_back({"a line at the limit across a boundary", atLimit, atLimit + "tail\r\n"});
    }
    {
        std::string lone = base;
        for (std::size_t index = 0; index < lone.size(); index += 997) {
            if (lone[index] != '\r')
                lone[index] = '\n';
        }
        cases.push_back({"lone line feeds are content", lone, base});
        cases.push_back({"second file shorter", base, base.substr(0, block + 7)});
        cases.push_back({"first file shorter", base.substr(0, 2 * block + 3), base});
        cases.push_back({"no line end at the end", base + "tail", base + "tail"});
    }
    // Short stretches between differing lines, each followed by a line that
    // starts alike in both files, so the agreeing bytes run on past the
    // stretch's last line end: every line of the stretch is counted.
    const char* const stretchNames[] = {"one agreeing line between pairs", "two agreeing lines between pairs",
        "three agreeing lines between pairs"};
    for (int agreeing = 1; agreeing <= 3; ++agreeing) {
        std::string same;
        for (int line = 0; line < agreeing; ++line)
            same += "same " + std::to_string(line) + "\r\n";
        cases.push_back({stretchNames[agreeing - 1], "one\r\n" + same + "alike, then A\r\n" + same + "end\r\n",
            "two\r\n" + same + "alike, then B\r\n" + same + "END\r\n"});
    }

    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.name);
        const Outcome expected = modelRun(entry.first, entry.second);
        const Outcome actual = realRun(entry.first, entry.second);
        EXPECT_EQ(actual.exitCode, expected.exitCode);
        EXPECT_EQ(actual.report.size(), expected.report.size());
        EXPECT_TRUE(actual.report == expected.report);
    }
}

}  // namespace
}  // namespace kolla
