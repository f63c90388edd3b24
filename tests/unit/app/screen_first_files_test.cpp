// Whole runs on a display that gathers what the console draws: the screen
// ends exactly as on a display that shows every operation at once, and
// nothing drawn is held back while the run may wait for a file (an open or
// a read of a FIFO or a terminal can block). The report file's writes do not
// wait for the screen.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "app/forwarding_host_files.h"
#include "fakes/fake_host.h"
#include "platform/host_files.h"

namespace kolla {
namespace {

using testing::FakeDisplay;
using testing::FakeHostFiles;

// The host's files, noting every call that may wait while the screen still
// has something unshown.
class WatchedFiles final : public platform::ForwardingHostFiles {
public:
    WatchedFiles(FakeHostFiles& files, const FakeDisplay& display) : ForwardingHostFiles(files), display_(display) {}

    platform::HostResult<platform::FileHandle> openForReading(const std::string& path) override
    {
        mayWait("open " + path);
        return ForwardingHostFiles::openForReading(path);
    }
    platform::HostResult<platform::FileHandle> openForOutput(const std::string& path) override
    {
        mayWait("open " + path);
        return ForwardingHostFiles::openForOutput(path);
    }
    platform::HostResult<platform::FileHandle> createNew(const std::string& path) override
    {
        mayWait("create " + path);
        return ForwardingHostFiles::createNew(path);
    }
    platform::HostResult<std::size_t> read(platform::FileHandle handle, std::span<char> into) override
    {
        mayWait("read");
        return ForwardingHostFiles::read(handle, into);
    }
    platform::HostResult<std::size_t> write(platform::FileHandle handle, std::string_view bytes) override
    {
        if (display_.gathering && display_.unflushedChanges != 0)
            ++writesWhileGathered;
        return ForwardingHostFiles::write(handle, bytes);
    }

    // The calls that may wait made while something drawn was not shown yet.
    std::vector<std::string> heldBack;
    int writesWhileGathered = 0;

private:
    void mayWait(const std::string& call)
    {
        if (display_.gathering && display_.unflushedChanges != 0)
            heldBack.push_back(call);
    }

    const FakeDisplay& display_;
};

// The host's files watched, the shell's prompt in row 3.
struct Host : testing::FakeHost {
    explicit Host(bool gathering) : FakeHost({25, 80}, {3, 10})
    {
        display.gathering = gathering;
        display.fill('.', 0x1e);
    }

    ProgramResult run(const std::vector<std::string>& arguments)
    {
        return FakeHost::run(arguments, {.files = &watched});
    }

    WatchedFiles watched{files, display};
};

// Lines of which every third one differs; the second file's lines are upper case.
std::string lines(int count, bool second)
{
    std::string text;
    for (int line = 1; line <= count; ++line)
        text += (second && line % 3 == 1 ? "LINE " : "line ") + std::to_string(line) + "\r\n";
    return text;
}

struct RunCase {
    const char* name;
    void (*prepare)(Host& host);
    std::vector<std::string> arguments;

    friend std::ostream& operator<<(std::ostream& stream, const RunCase& run) { return stream << run.name; }
};

class GatheredRun : public ::testing::TestWithParam<RunCase> {};

TEST_P(GatheredRun, ShowsTheSameScreenAndHoldsNothingBackWhileItMayWait)
{
    const RunCase& run = GetParam();
    Host direct(false);
    Host gathered(true);
    run.prepare(direct);
    run.prepare(gathered);
    const ProgramResult directResult = direct.run(run.arguments);
    const ProgramResult gatheredResult = gathered.run(run.arguments);

    EXPECT_EQ(gathered.watched.heldBack, std::vector<std::string>{});
    EXPECT_EQ(gathered.display.unflushedChanges, 0) << "everything is shown at the end";
    EXPECT_EQ(gatheredResult.exitCode, directResult.exitCode);
    EXPECT_EQ(gatheredResult.endedByBreak, directResult.endedByBreak);
    for (int row = 1; row <= 25; ++row) {
        for (int column = 1; column <= 80; ++column)
            ASSERT_EQ(gathered.display.cell(row, column), direct.display.cell(row, column))
                << "row " << row << ", column " << column;
    }
    EXPECT_EQ(gathered.display.record, direct.display.record);
    EXPECT_EQ(gathered.display.shape, direct.display.shape);
    EXPECT_EQ(gathered.display.scrolls, direct.display.scrolls);
    EXPECT_LT(gathered.display.flushes, direct.display.flushes);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Runs, GatheredRun, ::testing::Values(
    RunCase{"PairsThatScroll", [](Host& host) {
        host.files.addFile("a.txt", lines(40, false));
        host.files.addFile("b.txt", lines(40, true));
    }, {"a.txt", "b.txt"}},
    // Every read of a FIFO may wait for its writer.
    RunCase{"FirstFileAFifo", [](Host& host) {
        host.files.addPipe("a.txt", lines(12, false), 5);
        host.files.addFile("b.txt", lines(12, true));
    }, {"a.txt", "b.txt"}},
    RunCase{"SecondFileAFifo", [](Host& host) {
        host.files.addFile("a.txt", lines(12, false));
        host.files.addPipe("b.txt", lines(12, true), 7);
    }, {"a.txt", "b.txt"}},
    RunCase{"BreakBetweenPairs", [](Host& host) {
        host.files.addFile("a.txt", lines(30, false));
        host.files.addFile("b.txt", lines(30, true));
        host.breakHooks.requestBreakAtCheck(40);
    }, {"a.txt", "b.txt"}},
    RunCase{"ReadErrorEndsTheRun", [](Host& host) {
        host.files.addPipe("a.txt", lines(12, false), 20);
        host.files.addFile("b.txt", lines(12, true));
        host.files.failRead("a.txt", 5);
    }, {"a.txt", "b.txt"}},
    RunCase{"FatalErrorMessage", [](Host& host) {
        host.files.addFile("a.txt", lines(3, false));
    }, {"a.txt", "COM2:X"}},
    RunCase{"BannerOnly", [](Host&) {}, {}}),
    [](const ::testing::TestParamInfo<RunCase>& info) { return std::string(info.param.name); });
// clang-format on

// Reported pairs are not flushed one by one: between two reads the display
// sends by its own bounds, and each pair's report write goes out without
// waiting for the screen.
TEST(GatheredRun, PairsAddNoFlushesOfTheirOwn)
{
    struct Counts {
        int flushes;
        int writesWhileGathered;
    };
    const auto countsFor = [](int lineCount) {
        Host host(true);
        host.files.addFile("a.txt", lines(lineCount, false));
        host.files.addFile("b.txt", lines(lineCount, true));
        host.run({"a.txt", "b.txt"});
        return Counts{host.display.flushes, host.watched.writesWhileGathered};
    };
    // Every third line differs: 10 pairs more, both files still read in one block.
    const Counts fewer = countsFor(30);
    const Counts more = countsFor(60);
    EXPECT_EQ(more.flushes, fewer.flushes);
    EXPECT_EQ(more.writesWhileGathered - fewer.writesWhileGathered, 10);
}

}  // namespace
}  // namespace kolla
