// The run passes over lines that both files agree on in bulk. These tests
// hold the whole run against a plain line-by-line model of it, on data
// placed around the boundaries of the host's read blocks.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "comparison/comparison_run.h"
#include "fakes/fake_host.h"
#include "platform/host_files.h"

namespace kolla {
namespace {

// The loop of single additions is the reference, and the results must be equal exactly. From
// 16'777'216, which is 2 to the 24th, adding 1 rounds back to the same float, so the sum stands
// still. Starting at 16'777'200, 16 steps reach that value, and 17 or 40 steps give no more.
TEST(AddOnes, MatchesRepeatedSinglePrecisionAddition)
{
    for (const float start : {0.0F, 1.0F, 9'999'990.0F, 16'777'200.0F, 16'777'216.0F}) {
        for (const std::uint64_t count : {0U, 1U, 7U, 16U, 17U, 40U}) {
            float repeated = start;
            for (std::uint64_t step = 0; step < count; ++step)
                repeated += 1.0F;
            EXPECT_EQ(addOnes(start, count), repeated) << start << " + " << count;
        }
    }
}

// What the model and the real run are compared by.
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
    // A CR ends a line and takes an LF right after it along; an LF elsewhere is content, and 1Ah
    // ends the data. So "a\nb\r\nc" gives the two lines "a\nb" and "c".
    const auto split = [](const std::string& data) {
        Lines result;
        std::string line;
        // Tells an unfinished last line from data that stops right after a line end: "x\r\n" is
        // one line, "x\r\ny" two.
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
    // The first file sets the number of cycles, so further lines of the second are not compared.
    // An empty first file still gets one cycle, in which the second file's first line is compared
    // with an empty one.
    const std::size_t cycles = std::max<std::size_t>(firstLines.lines.size(), 1);
    for (std::size_t cycle = 0; cycle < cycles; ++cycle) {
        // An index of SIZE_MAX, meaning no line too long, is not reached by any cycle. The pairs
        // reported before the long line stay in the outcome.
        if (cycle == firstLines.tooLongAt || cycle == secondLines.tooLongAt) {
            outcome.exitCode = 15;
            return outcome;
        }
        // Stands in for the lines of a file that has ended, so a missing line equals an empty one.
        const std::string none;
        const std::string& one = cycle < firstLines.lines.size() ? firstLines.lines[cycle] : none;
        const std::string& two = cycle < secondLines.lines.size() ? secondLines.lines[cycle] : none;
        if (one != two) {
            // The number has a blank on both sides and the name one in front: a difference in the
            // first line starts with " 1  A.TXT: ".
            const std::string number = " " + std::to_string(cycle + 1) + " ";
            outcome.report += number + " A.TXT: " + one + "\r\n" + number + " B.TXT: " + two + "\r\n";
        }
    }
    return outcome;
}

// Each call has its own host, so no report is carried over from an earlier case. The report is
// read back from the host's files.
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
    // Unsigned arithmetic wraps, so a seed gives the same text on every run. The lines hold only a
    // to z, so a '#' put in later is sure to be a difference.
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
    // An offset already at a line start comes back unchanged. Only a line feed ends the search, so
    // the data must have one at or after offset - 1.
    while (offset > 0 && data[offset - 1] != '\n')
        ++offset;
    return offset;
}

TEST(EqualLinesSkip, RunMatchesTheLineByLineModelAroundBlockBoundaries)
{
    constexpr std::size_t block = platform::hostBlockSize;
    // Three blocks of text put the boundaries at block and 2 * block well inside the data.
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
        // A CR or LF at this place is kept, so that the line structure stays. The text is then
        // still equal to base, and the byte two further on, a letter of the next line, is changed
        // instead.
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
        // Goes back to the start of the line around block - 150. Lines have at most 99 letters, so
        // its CR lies well before block - 1 and the length of the filling below cannot wrap below
        // zero. A CR at block - 80 is moved to block - 1 by 79 letters.
        std::size_t lineStart = block - 150;
        while (first[lineStart - 1] != '\n')
            --lineStart;
        const std::size_t carriageReturn = first.find('\r', lineStart);
        first.insert(lineStart, std::string(block - 1 - carriageReturn, 'p'));
        ASSERT_EQ(first[block - 1], '\r');
        ASSERT_EQ(first[block], '\n');
        std::string second = "extra line\r\n" + first;
        // The new line is 12 bytes long, like the part it replaces, so the CR stays at block - 1.
        // Both files now begin with the same line and differ only in the second one, while the
        // second file has its CR LF 12 bytes later.
        first = "extra line\r\n" + first.substr(12);
        cases.push_back({"CR LF split across blocks in one file only", first, second});
        std::string secondSplit = first;
        cases.push_back({"CR LF split in both", first, secondSplit});
    }
    {
        std::string stopped = base;
        stopped[lineStartFrom(stopped, block / 2)] = '\x1A';
        cases.push_back({"1Ah inside the agreeing lines", stopped, stopped});
        // The change lies in the last line, far behind the 1Ah, so the model reports nothing.
        std::string other = stopped;
        other[other.size() - 10] = '#';
        cases.push_back({"1Ah before a difference", stopped, other});
    }
    {
        // One byte over the limit of 32'750, in both files at the same line: the run must stop
        // there although the lines agree.
        std::string longLine = base;
        longLine.insert(lineStartFrom(longLine, block / 2), std::string(32'751, 'L') + "\r\n");
        cases.push_back({"a line over the limit inside the agreeing lines", longLine, longLine});
        // Exactly at the limit, so no error. The second file's additional last line has no partner
        // in the first and is not reported.
        std::string atLimit = base;
        atLimit.insert(lineStartFrom(atLimit, block - 5), std::string(32'750, 'L') + "\r\n");
        cases.push_back({"a line at the limit across a boundary", atLimit, atLimit + "tail\r\n"});
    }
    {
        // Leaving each CR in place keeps the number of lines equal to that of base, so only the
        // lines that received a line feed differ.
        std::string lone = base;
        for (std::size_t index = 0; index < lone.size(); index += 997) {
            if (lone[index] != '\r')
                lone[index] = '\n';
        }
        cases.push_back({"lone line feeds are content", lone, base});
        // The cuts may fall inside a line. Where the second file is shorter, the rest of the first
        // is compared with empty lines; where the first is shorter, the rest of the second is
        // ignored.
        cases.push_back({"second file shorter", base, base.substr(0, block + 7)});
        cases.push_back({"first file shorter", base.substr(0, 2 * block + 3), base});
        cases.push_back({"no line end at the end", base + "tail", base + "tail"});
    }

    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.name);
        const Outcome expected = modelRun(entry.first, entry.second);
        const Outcome actual = realRun(entry.first, entry.second);
        EXPECT_EQ(actual.exitCode, expected.exitCode);
        // The sizes give a short message when the reports differ. EXPECT_TRUE then compares the
        // contents without printing two reports that can be very long.
        EXPECT_EQ(actual.report.size(), expected.report.size());
        EXPECT_TRUE(actual.report == expected.report);
    }
}

}  // namespace
}  // namespace kolla
