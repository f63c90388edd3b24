// What an input disk file yields line by line: line ends, the end of its
// data, and the limits of a line, at block sizes from 1 byte to the host's.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <ostream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "support/files_test_support.h"
#include "support/next_line.h"

namespace kolla::testing {
namespace {

using namespace std::string_literals;

constexpr FileNumber number = 1;

std::string everyByteFrom80h()
{
    std::string bytes;
    for (int byte = 0x80; byte <= 0xFF; ++byte)
        bytes += static_cast<char>(byte);
    return bytes;
}

// length bytes that differ from line to line and hold no line end.
std::string lineOf(std::size_t length)
{
    std::string line;
    for (std::size_t index = 0; index < length; ++index)
        line += static_cast<char>('a' + index % 26);
    return line;
}

struct LineCase {
    const char* description;
    std::string bytes;
    std::vector<std::string> lines;
    // The bytes read held a line feed and no carriage return.
    bool lineFeedsOnly = false;
};

void PrintTo(const LineCase& testCase, std::ostream* stream)
{
    *stream << testCase.description;
}

const LineCase lineCases[] = {
    {"empty file", "", {}},
    {"CR LF ends a line, no empty line after the last", "A\r\nB\r\n", {"A", "B"}},
    {"last line without a line end", "A\r\nB", {"A", "B"}},
    {"CR alone ends a line", "A\rB", {"A", "B"}},
    {"LF alone is line content", "A\nB\n", {"A\nB\n"}, true},
    {"CR CR LF gives an empty line", "A\r\r\nB", {"A", "", "B"}},
    {"LF before CR belongs to the line", "A\n\rB", {"A\n", "B"}},
    {"only one LF after CR belongs to the line end", "A\r\n\nB", {"A", "\nB"}},
    {"CR at once gives empty lines", "\r\n\r", {"", ""}},
    {"1Ah ends the data",
        "abc\x1a"
        "def\r\n",
        {"abc"}},
    {"1Ah first: no line at all",
        "\x1a"
        "abc",
        {}},
    {"1Ah right after a line end", "A\r\n\x1a\r\n", {"A"}},
    {"1Ah where the LF could be", "A\r\x1a\n", {"A"}},
    {"00h, 09h, 0Ch and bytes from 80h are content", "\0\t\f"s + everyByteFrom80h() + "\r\nz",
        {"\0\t\f"s + everyByteFrom80h(), "z"}},
    {"lines of 256 and 257 bytes", lineOf(256) + "\r\n" + lineOf(257) + "\r\n", {lineOf(256), lineOf(257)}},
    {"a line of 32,750 bytes", lineOf(32'750) + "\r\nnext", {lineOf(32'750), "next"}},
};

const std::size_t blockSizes[] = {1, 2, 3, 128, platform::hostBlockSize};

class InputLinesTest : public ::testing::TestWithParam<std::tuple<LineCase, std::size_t>> {};

TEST_P(InputLinesTest, YieldsTheLinesThenEndsForGood)
{
    const auto& [testCase, blockSize] = GetParam();
    FakeHostFiles host;
    host.addFile("a.txt", testCase.bytes);
    FileTable table{host, blockSize};
    table.openInput(number, "a.txt");

    EXPECT_EQ(readAllLines(table, number), testCase.lines);
    EXPECT_EQ(errorCodeOf([&] { nextLine(table, number); }), errors::inputPastEnd);
    EXPECT_TRUE(table.atEnd(number));
    table.closeFile(number);
    EXPECT_EQ(table.inputsWithLineFeedsOnly(),
        testCase.lineFeedsOnly ? std::vector<std::string>{"a.txt"} : std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Cases, InputLinesTest,
    ::testing::Combine(::testing::ValuesIn(lineCases), ::testing::ValuesIn(blockSizes)));

// Appends CR LF-ended lines of at most 80 bytes so that the CR of the last
// one stands at the given position of the file.
void appendLinesEndingAt(std::size_t carriageReturn, std::string& bytes, std::vector<std::string>& lines)
{
    for (;;) {
        const std::size_t room = carriageReturn - bytes.size();
        if (room <= 80) {
            lines.push_back(lineOf(room));
            bytes += lines.back() + "\r\n";
            return;
        }
        // At least one byte stays for the last line.
        lines.push_back(lineOf(std::min<std::size_t>(80, room - 3)));
        bytes += lines.back() + "\r\n";
    }
}

class BlockBoundaryTest : public ::testing::TestWithParam<std::size_t> {};

TEST_P(BlockBoundaryTest, LineFeedStartingTheNextBlockBelongsToTheLineEnd)
{
    const std::size_t blockSize = GetParam();
    std::string bytes;
    std::vector<std::string> lines;
    // A CR is the last byte of block 1 and of block 2, its LF the first of
    // the block after.
    appendLinesEndingAt(blockSize - 1, bytes, lines);
    appendLinesEndingAt(2 * blockSize - 1, bytes, lines);
    bytes += "z";
    lines.push_back("z");
    ASSERT_EQ(bytes[blockSize - 1], '\r');
    ASSERT_EQ(bytes[2 * blockSize], '\n');

    FakeHostFiles host;
    host.addFile("a.txt", bytes);
    FileTable table{host, blockSize};
    table.openInput(number, "a.txt");

    EXPECT_EQ(readAllLines(table, number), lines);
}

INSTANTIATE_TEST_SUITE_P(Sizes, BlockBoundaryTest, ::testing::Values(3, 128, 4096, platform::hostBlockSize));

// Devices too; the names come as typed, by number, once the files are closed.
TEST(LineFeedsOnly, AreNotedForEachFileReadByItsNumberWhenClosed)
{
    FakeHostFiles host;
    host.addFile("disk.txt", "A\nB\n");
    host.addFile("dos.txt", "A\r\nB\n");
    host.addDevice("/dev/lf", "A\nB\n");
    host.addDevice("/dev/crlf", "A\r\nB\n");
    FileTable table{host};
    const std::vector<std::pair<FileNumber, const char*>> files{{4, "/dev/lf"}, {3, "dos.txt"}, {2, "Disk.txt"},
        {1, "/dev/crlf"}};
    for (const auto& [file, name] : files) {
        table.openInput(file, name);
        readAllLines(table, file);
        EXPECT_TRUE(table.inputsWithLineFeedsOnly().empty()) << "before the close of " << name;
    }
    table.closeAllFiles();
    EXPECT_EQ(table.inputsWithLineFeedsOnly(), (std::vector<std::string>{"Disk.txt", "/dev/lf"}));
}

struct TooLongCase {
    const char* description;
    std::string bytes;
    std::string nextLine;  // what the following readLine gives
};

void PrintTo(const TooLongCase& testCase, std::ostream* stream)
{
    *stream << testCase.description;
}

// A line is gathered 256 bytes at a time: one too long fails when its
// gathered bytes reach 32,768, and what follows stays unread; one of
// 32,751 to 32,767 bytes fails at its end, its line end consumed.
const TooLongCase tooLongCases[] = {
    {"32,751 bytes", lineOf(32'751) + "\r\nnext", "next"},
    {"32,767 bytes", lineOf(32'767) + "\rnext", "next"},
    {"40,000 bytes", std::string(40'000, 'q') + "\r\nnext", std::string(40'000 - 32'768, 'q')},
    {"LF-only line ends", lineOf(10) + "\n" + std::string(32'800, 'w') + "\n",
        std::string(32'800 + 11 - 32'768, 'w') + "\n"},
    {"32,751 bytes up to the end of the data",
        lineOf(32'751) +
            "\x1a"
            "rest",
        ""},
};

class TooLongLineTest : public ::testing::TestWithParam<std::tuple<TooLongCase, std::size_t>> {};

TEST_P(TooLongLineTest, FailsWithStringTooLongAndReadingGoesOnBehindIt)
{
    const auto& [testCase, blockSize] = GetParam();
    FakeHostFiles host;
    host.addFile("a.txt", testCase.bytes);
    FileTable table{host, blockSize};
    table.openInput(number, "a.txt");

    EXPECT_EQ(errorCodeOf([&] { nextLine(table, number); }), errors::stringTooLong);
    if (testCase.nextLine.empty()) {
        EXPECT_TRUE(table.atEnd(number));
    } else {
        ASSERT_FALSE(table.atEnd(number));
        EXPECT_EQ(nextLine(table, number), testCase.nextLine);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, TooLongLineTest,
    ::testing::Combine(::testing::ValuesIn(tooLongCases), ::testing::Values(128, platform::hostBlockSize)));

}  // namespace
}  // namespace kolla::testing
