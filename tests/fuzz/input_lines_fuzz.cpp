// Arbitrary bytes through the file table, read at arbitrary block sizes from
// a disk file or a pipe of arbitrary chunk sizes, against a splitter written
// straight from the line rules. A second file derived from the first by a few
// edits checks the bulk skip of agreeing lines against reading line by line,
// cycle by cycle as the comparison run does.

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "errors/run_time_error.h"
#include "fakes/fake_host_files.h"
#include "files/file_table.h"
#include "platform/host_files.h"
#include "support/next_line.h"

namespace {

using kolla::FileNumber;
using kolla::FileTable;
using kolla::RunTimeError;
using kolla::testing::FakeHostFiles;

constexpr std::size_t longestLine = 32'750;
// Lines are gathered 256 bytes at a time; the piece that takes a line past
// the limit fails at once, with only that much consumed.
constexpr std::size_t gathered = 256;
constexpr std::size_t consumedByTooLong = (longestLine / gathered + 1) * gathered;

[[noreturn]] void fail(const char* what, std::size_t index)
{
    std::fprintf(stderr, "mismatch: %s at line %zu\n", what, index);
    std::abort();
}

// A line, or the error that reading it raises; the text of a reference
// line points into the file's bytes.
template <class Text>
struct Line {
    Text text{};
    int error = 0;
};

using ReadLine = Line<std::string>;
using ReferenceLine = Line<std::string_view>;

bool operator==(const ReadLine& read, const ReferenceLine& reference)
{
    return read.error == reference.error && read.text == reference.text;
}

// The lines of a disk file by the rules alone, one after the other: a
// carriage return ends a line, a line feed directly after it belongs to that
// line end, any other line feed is content, and 1Ah ends the data wherever
// it stands.
class ReferenceSplitter {
public:
    explicit ReferenceSplitter(std::string_view bytes) : data_(bytes.substr(0, bytes.find('\x1a'))) {}

    bool atEnd() const { return position_ >= data_.size(); }

    ReferenceLine next()
    {
        const std::size_t carriageReturn = data_.find('\r', position_);
        const std::size_t end = carriageReturn == std::string_view::npos ? data_.size() : carriageReturn;
        const std::size_t length = end - position_;
        if (length >= consumedByTooLong) {
            position_ += consumedByTooLong;
            return {{}, kolla::errors::stringTooLong};
        }
        const std::string_view text = data_.substr(position_, length);
        position_ = end;
        if (carriageReturn != std::string_view::npos) {
            position_ = carriageReturn + 1;
            if (position_ < data_.size() && data_[position_] == '\n')
                ++position_;
        }
        if (length > longestLine)
            return {{}, kolla::errors::stringTooLong};
        return {text, 0};
    }

private:
    std::string_view data_;
    std::size_t position_ = 0;
};

ReadLine readLine(FileTable& table, FileNumber number)
{
    try {
        return {kolla::testing::nextLine(table, number), 0};
    } catch (const RunTimeError& error) {
        return {{}, error.code};
    }
}

struct Source {
    bool pipe = false;
    std::size_t chunkSize = 0;
};

// At most a few hundred blocks per file: more of them find nothing new and
// only slow the search down.
std::size_t boundedBlockSize(std::size_t blockSize, std::string_view bytes)
{
    return std::max(blockSize, bytes.size() / 256 + 1);
}

void addSource(FakeHostFiles& host, const std::string& path, const Source& source, std::string bytes)
{
    if (source.pipe)
        host.addPipe(path, bytes, boundedBlockSize(source.chunkSize, bytes));
    else
        host.addFile(path, std::move(bytes));
}

Source takeSource(FuzzedDataProvider& input)
{
    Source source;
    source.pipe = input.ConsumeIntegralInRange<int>(0, 3) == 3;
    source.chunkSize = input.ConsumeIntegralInRange<std::size_t>(1, 300);
    return source;
}

std::size_t takeBlockSize(FuzzedDataProvider& input)
{
    // Mostly tiny blocks, where every boundary lies close to a line end;
    // sometimes the sizes that real runs use.
    constexpr std::array<std::size_t, 6> larger{128, 512, 4096, 32'768, 65'536, kolla::platform::hostBlockSize};
    const auto choice = input.ConsumeIntegral<std::uint8_t>();
    if (choice < 250)
        return choice + 1U;
    return larger[choice - 250];
}

// The file's bytes: the rest of the input, with one run of a repeated byte
// put in so that lines near and beyond the length limit are cheap to reach.
std::string takeContents(FuzzedDataProvider& input)
{
    // Lengths around the limit, and now and then a line twice as long.
    const bool withRun = input.ConsumeIntegralInRange<int>(0, 7) == 7;
    const auto runLength = input.ConsumeIntegralInRange<std::size_t>(longestLine - 300, consumedByTooLong + 300) *
        (input.ConsumeIntegralInRange<int>(0, 7) == 7 ? 2 : 1);
    const auto runByte = input.ConsumeIntegral<char>();
    const auto runOffset = input.ConsumeIntegral<std::uint16_t>();
    std::string bytes = input.ConsumeRemainingBytesAsString();
    if (withRun)
        bytes.insert(std::min<std::size_t>(runOffset, bytes.size()), runLength, runByte);
    return bytes;
}

void checkSingleFile(FuzzedDataProvider& input)
{
    const std::size_t blockSize = takeBlockSize(input);
    const Source source = takeSource(input);
    const std::string bytes = takeContents(input);

    FakeHostFiles host;
    addSource(host, "a.txt", source, bytes);
    FileTable table{host, boundedBlockSize(blockSize, bytes)};
    table.openInput(1, "a.txt");
    ReferenceSplitter expected{bytes};
    std::size_t index = 0;
    for (; !expected.atEnd(); ++index) {
        if (table.atEnd(1))
            fail("at its end too early", index);
        if (!(readLine(table, 1) == expected.next()))
            fail("line or error differs", index);
    }
    // At the end for good: every further read fails, and nothing changes that.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!table.atEnd(1))
            fail("not at its end after the last line", index);
        if (readLine(table, 1).error != kolla::errors::inputPastEnd)
            fail("read past the end does not fail with 62", index);
    }
    table.closeFile(1);
    if (host.openHandleCount() != 0)
        fail("handle left open", index);
}

// Applies up to three one-byte edits, so that the second file mostly agrees
// with the first and differs where line ends and 1Ah matter.
std::string edited(std::string bytes, FuzzedDataProvider& edits)
{
    constexpr std::array<char, 5> interesting{'\r', '\n', '\x1a', 'x', '\0'};
    const int count = edits.ConsumeIntegralInRange<int>(0, 3);
    for (int edit = 0; edit < count; ++edit) {
        const auto position = edits.ConsumeIntegral<std::uint16_t>() % (bytes.size() + 1);
        const char byte = interesting[edits.ConsumeIntegralInRange<std::size_t>(0, interesting.size() - 1)];
        switch (edits.ConsumeIntegralInRange<int>(0, 2)) {
        case 0:
            bytes.insert(position, 1, byte);
            break;
        case 1:
            if (position < bytes.size())
                bytes[position] = byte;
            break;
        default:
            if (position < bytes.size())
                bytes.erase(position, 1);
            break;
        }
    }
    return bytes;
}

// One cycle of the comparison: the pair of lines, or the error that ended it.
template <class Text>
struct Cycle {
    Line<Text> first;
    Line<Text> second;
};

// The cycles as the comparison run makes them, from the reference lines:
// file 1 decides their number, a file at its end gives an empty line, and the
// first error ends the run.
class ReferenceCycles {
public:
    ReferenceCycles(std::string_view first, std::string_view second) : first_(first), second_(second) {}

    bool atEnd() const { return ended_; }

    Cycle<std::string_view> next()
    {
        Cycle<std::string_view> cycle;
        if (!first_.atEnd())
            cycle.first = first_.next();
        if (cycle.first.error == 0 && !second_.atEnd())
            cycle.second = second_.next();
        ended_ = cycle.first.error != 0 || cycle.second.error != 0 || first_.atEnd();
        return cycle;
    }

private:
    ReferenceSplitter first_;
    ReferenceSplitter second_;
    bool ended_ = false;
};

void checkAgreeingPair(FuzzedDataProvider& input)
{
    const std::size_t blockSize = takeBlockSize(input);
    const Source firstSource = takeSource(input);
    const Source secondSource = takeSource(input);
    const auto skipPattern = input.ConsumeIntegral<std::uint64_t>();
    const auto editBytes = input.ConsumeBytes<std::uint8_t>(12);
    const std::string firstBytes = takeContents(input);
    FuzzedDataProvider edits{editBytes.data(), editBytes.size()};
    const std::string secondBytes = edited(firstBytes, edits);

    FakeHostFiles host;
    addSource(host, "a.txt", firstSource, firstBytes);
    addSource(host, "b.txt", secondSource, secondBytes);
    FileTable table{host, boundedBlockSize(blockSize, firstBytes)};
    table.openInput(1, "a.txt");
    table.openInput(2, "b.txt");

    // Each cycle is held against the reference as it is made.
    ReferenceCycles expected{firstBytes, secondBytes};
    std::size_t index = 0;
    const auto next = [&] {
        if (expected.atEnd())
            fail("more cycles than file 1 has lines", index);
        ++index;
        return expected.next();
    };
    for (std::size_t round = 0;; ++round) {
        // The skip is tried in some cycles only, so that it starts from
        // every kind of place the line-by-line path leaves.
        if ((skipPattern >> (round % 64) & 1U) != 0) {
            const std::uint64_t skipped = table.skipAgreeingLines(1, 2);
            for (std::uint64_t line = 0; line < skipped; ++line) {
                // Skipped lines were lines of both files, equal and readable.
                const Cycle<std::string_view> want = next();
                if (want.first.error != 0 || want.second.error != 0 || want.first.text != want.second.text)
                    fail("skipped a pair that differs or fails", index);
            }
            if (skipped > 0 && table.atEnd(1))
                fail("file 1 at its end after a skip", index);
        }
        Cycle<std::string> cycle;
        if (!table.atEnd(1))
            cycle.first = readLine(table, 1);
        if (cycle.first.error == 0 && !table.atEnd(2))
            cycle.second = readLine(table, 2);
        const Cycle<std::string_view> want = next();
        if (!(cycle.first == want.first) || !(cycle.second == want.second))
            fail("pair differs from reading line by line", index);
        if (cycle.first.error != 0 || cycle.second.error != 0 || table.atEnd(1))
            break;
    }
    if (!expected.atEnd())
        fail("fewer cycles than file 1 has lines", index);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider input{data, size};
    if (input.ConsumeBool())
        checkAgreeingPair(input);
    else
        checkSingleFile(input);
    return 0;
}
