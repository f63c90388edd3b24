// Host faults on the real binary and a real file system: a full disk, a
// read-only report file, a FIFO as the report file, a FIFO input whose line
// never ends, an input file cut short while it is read, and names the host cannot or must not take. Each run ends
// with its exit code, never hangs, and leaves the report file consistent.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "e2e/background_run.h"
#include "e2e/detached_run.h"
#include "support/bytes.h"

namespace kolla::e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// No run here takes more than a fraction of this; one that does hangs.
constexpr auto runLimit = 30s;

// Mounting a file system and setting the immutable flag change the machine
// beyond the test's own directories, so they are made only when asked for.
bool systemTestsAsked()
{
    const char* const asked = std::getenv("KOLLA_SYSTEM_TESTS");
    return asked != nullptr && std::string_view{asked} == "1";
}

std::string numbered(const char* format, int number)
{
    char line[64];
    std::snprintf(line, sizeof line, format, number);
    return line;
}

// Line `number` (from 1) of the first or the second input: every pair differs.
std::string lineOf(char file, int number)
{
    return numbered(file == 'a' ? "line %06d of the first file, as it was" : "line %06d of the second one, changed",
        number);
}

std::string inputOf(char file, int lines)
{
    std::string bytes;
    for (int number = 1; number <= lines; ++number)
        bytes += lineOf(file, number) + "\r\n";
    return bytes;
}

// The report of a differing pair as the names A.TXT and B.TXT give it.
std::string reportedPair(int number, const std::string& first, const std::string& second)
{
    const std::string label = " " + std::to_string(number) + "  ";
    return label + "A.TXT: " + first + "\r\n" + label + "B.TXT: " + second + "\r\n";
}

std::string fullReport(int lines)
{
    std::string report;
    for (int number = 1; number <= lines; ++number)
        report += reportedPair(number, lineOf('a', number), lineOf('b', number));
    return report;
}

DetachedResult finished(BackgroundRun& run)
{
    std::optional<DetachedResult> result = run.waitFor(runLimit);
    if (!result) {
        ADD_FAILURE() << "the run did not end within " << runLimit.count() << " s";
        run.signal(SIGKILL);
        result = run.waitFor(runLimit);
    }
    return result.value_or(DetachedResult{});
}

// A small tmpfs mounted on a fresh directory for the life of the object.
class SmallFileSystem {
public:
    explicit SmallFileSystem(const fs::path& where, const char* options) : where_(where)
    {
        fs::create_directory(where_);
        if (::mount("tmpfs", where_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options) != 0)
            error_ = std::strerror(errno);
    }
    ~SmallFileSystem()
    {
        if (!error_)
            ::umount2(where_.c_str(), MNT_DETACH);
    }
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;

    const std::optional<std::string>& error() const { return error_; }

private:
    fs::path where_;
    std::optional<std::string> error_;
};

TEST(HostFaults, FullDiskWhileReportingEndsWith61AndKeepsAPrefixOfTheReport)
{
    if (!systemTestsAsked())
        GTEST_SKIP() << "mounts a file system: only with KOLLA_SYSTEM_TESTS=1";
    if (::geteuid() != 0)
        GTEST_SKIP() << "mounting a small tmpfs needs root";
    TemporaryDirectory directory;
    constexpr int lines = 2000;  // a report of about 170 KiB, far beyond 64 KiB
    const fs::path first = directory.write("a.txt", inputOf('a', lines));
    const fs::path second = directory.write("b.txt", inputOf('b', lines));
    const fs::path full = directory.path() / "full";
    SmallFileSystem disk{full, "size=64k"};
    if (disk.error())
        GTEST_SKIP() << "cannot mount a tmpfs of 64 KiB: " << *disk.error();

    // The names as given reach the report: give the same names in a run with
    // room, for the report that the full disk cuts short.
    const fs::path roomy = directory.path() / "roomy";
    fs::create_directory(roomy);
    const DetachedResult complete = runDetached(roomy, {first.string(), second.string()});
    ASSERT_EQ(complete.exitCode, 0);
    const std::optional<std::string> wholeReport = directory.read("roomy/AUSGABE.TXT");
    ASSERT_TRUE(wholeReport.has_value());
    ASSERT_GT(wholeReport->size(), 64U * 1024U);

    const DetachedResult result = runDetached(full, {first.string(), second.string()});

    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.exitCode, 61);
    EXPECT_EQ(result.standardError, "kolla: disk full (error 61)\n");
    const std::optional<std::string> cutShort = directory.read("full/AUSGABE.TXT");
    ASSERT_TRUE(cutShort.has_value());
    EXPECT_GT(cutShort->size(), 0U);
    EXPECT_LT(cutShort->size(), wholeReport->size());
    EXPECT_EQ(testing::Bytes{*cutShort}, testing::Bytes{wholeReport->substr(0, cutShort->size())});
}

// Makes a file unwritable even for root, and writable again when it goes:
// the immutable flag where the file system has it, the permission bits for
// anybody else.
class ReadOnlyFile {
public:
    explicit ReadOnlyFile(const fs::path& path) : path_(path)
    {
        if (::geteuid() != 0) {
            fs::permissions(path_, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
            return;
        }
        const int handle = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
        int flags = 0;
        if (handle < 0 || ::ioctl(handle, FS_IOC_GETFLAGS, &flags) != 0) {
            error_ = std::strerror(errno);
        } else {
            flags |= FS_IMMUTABLE_FL;
            if (::ioctl(handle, FS_IOC_SETFLAGS, &flags) != 0)
                error_ = std::strerror(errno);
            else
                immutable_ = true;
        }
        if (handle >= 0)
            ::close(handle);
    }
    ~ReadOnlyFile()
    {
        if (!immutable_)
            return;
        const int handle = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
        int flags = 0;
        if (handle >= 0 && ::ioctl(handle, FS_IOC_GETFLAGS, &flags) == 0) {
            flags &= ~FS_IMMUTABLE_FL;
            // Best effort in a destructor: the directory's removal reports a failure.
            static_cast<void>(::ioctl(handle, FS_IOC_SETFLAGS, &flags));
        }
        if (handle >= 0)
            ::close(handle);
    }
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

    const std::optional<std::string>& error() const { return error_; }

private:
    fs::path path_;
    bool immutable_ = false;
    std::optional<std::string> error_;
};

TEST(HostFaults, ReadOnlyReportFileEndsWith75AndStaysAsItWas)
{
    TemporaryDirectory directory;
    directory.write("a.txt", inputOf('a', 3));
    directory.write("b.txt", inputOf('b', 3));
    const fs::path report = directory.write("Ausgabe.txt", "an earlier report\r\n");
    if (::geteuid() == 0 && !systemTestsAsked())
        GTEST_SKIP() << "root is stopped only by the immutable flag: only with KOLLA_SYSTEM_TESTS=1";
    const ReadOnlyFile readOnly{report};
    if (readOnly.error())
        GTEST_SKIP() << "root is stopped only by the immutable flag, which this file system refuses: "
                     << *readOnly.error();

    const DetachedResult result = runDetached(directory.path(), {"a.txt", "b.txt"});

    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.exitCode, 75);
    EXPECT_EQ(directory.read("Ausgabe.txt"), "an earlier report\r\n");
    EXPECT_EQ(result.standardError, "kolla: AUSGABE.TXT: access denied (error 75)\n");
    EXPECT_FALSE(directory.read("AUSGABE.TXT").has_value());
}

TEST(HostFaults, FifoAsReportFileWithNoReaderEndsWith68AtOnce)
{
    TemporaryDirectory directory;
    directory.write("a.txt", inputOf('a', 3));
    directory.write("b.txt", inputOf('b', 3));
    const fs::path fifo = directory.path() / "AUSGABE.TXT";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0) << std::strerror(errno);

    BackgroundRun run{directory.path(), {"a.txt", "b.txt"}};
    const DetachedResult result = finished(run);

    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.exitCode, 68);
    EXPECT_TRUE(fs::is_fifo(fifo));
}

// Opens the FIFO for reading, which waits for a writer, then after a pause
// reads until `wanted` bytes have come or the writer has gone.
std::string readFifo(const fs::path& fifo, std::size_t wanted, std::chrono::milliseconds pause)
{
    const int handle = ::open(fifo.c_str(), O_RDONLY | O_CLOEXEC);
    std::this_thread::sleep_for(pause);
    std::string bytes;
    char block[4096];
    while (handle >= 0 && bytes.size() < wanted) {
        const ssize_t got = ::read(handle, block, std::min(sizeof block, wanted - bytes.size()));
        if (got <= 0)
            break;
        bytes.append(block, static_cast<std::size_t>(got));
    }
    if (handle >= 0)
        ::close(handle);
    return bytes;
}

struct FifoRun {
    DetachedResult result;
    std::string received;
};

// Runs the program with a reader of its report FIFO already waiting. A
// reader that was not in its open yet when the program looked makes the run
// end with 68; such a run is made again.
FifoRun runWithFifoReader(const TemporaryDirectory& directory, const fs::path& fifo, std::size_t wanted,
    std::chrono::milliseconds pause)
{
    FifoRun run;
    for (int attempt = 0; attempt < 10; ++attempt) {
        run.received.clear();
        std::thread reader{[&] { run.received = readFifo(fifo, wanted, pause); }};
        std::this_thread::sleep_for(20ms * (attempt + 1));
        BackgroundRun program{directory.path(), {"a.txt", "b.txt"}};
        run.result = finished(program);
        if (run.result.exitCode == 68) {
            // The reader still waits for a writer: give it one that leaves.
            const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (writer >= 0)
                ::close(writer);
        }
        reader.join();
        if (run.result.exitCode != 68)
            return run;
    }
    ADD_FAILURE() << "the reader was never waiting when the program opened the FIFO";
    return run;
}

TEST(HostFaults, FifoAsReportFileCarriesTheReportToItsReader)
{
    TemporaryDirectory directory;
    constexpr int lines = 3000;  // far more than a pipe holds
    directory.write("a.txt", inputOf('a', lines));
    directory.write("b.txt", inputOf('b', lines));
    const fs::path fifo = directory.path() / "ausgabe.txt";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0) << std::strerror(errno);

    // The reader lets the pipe fill up first, so that writes must wait.
    const FifoRun run = runWithFifoReader(directory, fifo, std::string::npos, 200ms);

    EXPECT_EQ(run.result.exitCode, 0);
    EXPECT_EQ(run.received.size(), fullReport(lines).size());
    EXPECT_TRUE(run.received == fullReport(lines));
}

TEST(HostFaults, FifoReaderThatLeavesEndsTheRunWithADeviceError)
{
    TemporaryDirectory directory;
    constexpr int lines = 3000;
    directory.write("a.txt", inputOf('a', lines));
    directory.write("b.txt", inputOf('b', lines));
    const fs::path fifo = directory.path() / "AUSGABE.TXT";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0) << std::strerror(errno);

    const FifoRun run = runWithFifoReader(directory, fifo, 100, 0ms);

    // Not killed by SIGPIPE: the failing write is a device error like any other.
    EXPECT_TRUE(run.result.exited);
    EXPECT_EQ(run.result.exitCode, 57);
    EXPECT_EQ(run.received, fullReport(lines).substr(0, 100));
}

// A line over the limit from a FIFO whose writer stays: the run ends with 15
// once the line has passed the limit, without waiting for the writer to end
// the line or its data. A line is gathered 256 bytes at a time, so the
// first piece past the limit ends at 32,768 bytes: a writer that sent just
// that much has nothing more for the run to wait for. After a short line
// the long one starts off the pipe's pieces, and the limit still holds.
TEST(HostFaults, OverLongLineFromAFifoEndsWith15WhileItsWriterStays)
{
    struct Case {
        std::string before;
        std::size_t length;
        std::string report;
    };
    // All less than the pipe holds, so that the write never waits.
    const Case cases[] = {
        {"", 32'768, ""},
        {"", 40'000, ""},
        {"a short line\r\n", 40'000, reportedPair(1, "a short line", "other")},
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(std::to_string(entry.before.size()) + " bytes, then " + std::to_string(entry.length));
        TemporaryDirectory directory;
        directory.write("b.txt", "other\r\n");
        const fs::path fifo = directory.path() / "a.txt";
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0) << std::strerror(errno);

        BackgroundRun run{directory.path(), {"a.txt", "b.txt"}};
        int writer = -1;
        for (int attempt = 0; attempt < 10'000 && writer < 0; ++attempt) {
            writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (writer < 0)
                std::this_thread::sleep_for(1ms);
        }
        ASSERT_GE(writer, 0) << "the program never opened its first file";
        const std::string sent = entry.before + std::string(entry.length, 'x');
        const ssize_t written = ::write(writer, sent.data(), sent.size());

        const std::optional<DetachedResult> result = run.waitFor(runLimit);
        ::close(writer);
        ASSERT_EQ(written, static_cast<ssize_t>(sent.size()));
        ASSERT_TRUE(result.has_value()) << "the run waited for the writer";
        EXPECT_EQ(result->exitCode, 15);
        EXPECT_EQ(directory.read("AUSGABE.TXT"), entry.report);
    }
}

// A report from a run whose first input lost its tail on the way: complete
// pairs from line 1, then perhaps one whose first line was cut, and nothing
// after it. Returns a description of the first thing that does not fit.
std::optional<std::string> inconsistency(const std::string& report, int lines)
{
    std::size_t position = 0;
    for (int number = 1; position < report.size(); ++number) {
        if (number > lines)
            return "more pairs than lines";
        const std::string whole = reportedPair(number, lineOf('a', number), lineOf('b', number));
        if (report.compare(position, whole.size(), whole) == 0) {
            position += whole.size();
            continue;
        }
        // The last pair may hold a first line cut short.
        const std::string rest = report.substr(position);
        const std::string label = " " + std::to_string(number) + "  ";
        const std::string secondLine = label + "B.TXT: " + lineOf('b', number) + "\r\n";
        const std::string firstStart = label + "A.TXT: ";
        if (rest.size() < firstStart.size() + 2 + secondLine.size() ||
            rest.compare(0, firstStart.size(), firstStart) != 0 || !rest.ends_with("\r\n" + secondLine))
            return "pair " + std::to_string(number) + " is malformed";
        const std::string cut = rest.substr(firstStart.size(), rest.size() - firstStart.size() - 2 - secondLine.size());
        if (!lineOf('a', number).starts_with(cut))
            return "pair " + std::to_string(number) + " holds a first line that was never in the file";
        return std::nullopt;
    }
    return std::nullopt;
}

TEST(HostFaults, InputCutShortWhileReadEndsNormallyWithAConsistentReport)
{
    constexpr int lines = 100'000;
    const std::string firstInput = inputOf('a', lines);
    const std::string secondInput = inputOf('b', lines);
    struct Case {
        std::chrono::milliseconds after;
        std::size_t keptBytes;
    };
    // Cut to nothing, within a line near the start, and in the middle, at
    // moments from the open to well into the run.
    const Case cases[] = {{0ms, 0}, {5ms, 1000}, {20ms, firstInput.size() / 2 + 7}, {60ms, firstInput.size() - 1003}};
    for (const Case& entry : cases) {
        SCOPED_TRACE("cut to " + std::to_string(entry.keptBytes) + " bytes after " +
            std::to_string(entry.after.count()) + " ms");
        TemporaryDirectory directory;
        const fs::path first = directory.write("a.txt", firstInput);
        directory.write("b.txt", secondInput);

        BackgroundRun run{directory.path(), {"a.txt", "b.txt"}};
        std::this_thread::sleep_for(entry.after);
        fs::resize_file(first, entry.keptBytes);
        const DetachedResult result = finished(run);

        EXPECT_TRUE(result.exited);
        // A read that races the cut may be handed the cut-off bytes as zeros
        // by the host; a block of them is one line over the limit (15).
        EXPECT_TRUE(result.exitCode == 0 || result.exitCode == 15) << result.exitCode;
        const std::optional<std::string> report = directory.read("AUSGABE.TXT");
        ASSERT_TRUE(report.has_value());
        EXPECT_EQ(inconsistency(*report, lines), std::nullopt);
    }
}

TEST(HostFaults, NamesTheHostCannotOrMustNotTake)
{
    struct Case {
        const char* description;
        std::vector<std::string> arguments;
        int exitCode;
    };
    const std::string umlautName = "\x84rger.txt";  // a with diaeresis in code page 437
    const Case cases[] = {
        {"first input a directory", {"folder", "b.txt"}, 75},
        {"second input a directory", {"a.txt", "folder"}, 75},
        {"a star in the first name", {"a*.txt", "b.txt"}, 64},
        {"a question mark in the second name", {"a.txt", "b?.txt"}, 64},
        {"a name beyond the host's path limit", {"a.txt", std::string(4096, 'b')}, 64},
        {"a name at the path limit with a component too long", {std::string(4095, 'a'), "b.txt"}, 76},
        {"bytes above 7Fh are not letters to the file system", {"\x8erger.txt", "b.txt"}, 53},
        {"bytes above 7Fh reach the file system unchanged", {umlautName, "b.txt"}, 0},
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.description);
        TemporaryDirectory directory;
        directory.write("a.txt", "same\r\n");
        directory.write(umlautName, "same\r\n");
        directory.write("b.txt", "other\r\n");
        fs::create_directory(directory.path() / "folder");

        const DetachedResult result = runDetached(directory.path(), entry.arguments);

        EXPECT_TRUE(result.exited);
        EXPECT_EQ(result.exitCode, entry.exitCode);
        if (entry.exitCode == 0) {
            // The report shows the name upper-cased, code page 437 letters too.
            EXPECT_EQ(directory.read("AUSGABE.TXT"), " 1  \x8eRGER.TXT: same\r\n 1  B.TXT    : other\r\n");
        } else {
            // Both inputs are opened before the report file.
            EXPECT_FALSE(directory.read("AUSGABE.TXT").has_value());
        }
    }
}

TEST(HostFaults, ReportFileThatIsAlsoAnInputIsRefusedAndKept)
{
    // Emptied and then read back while it grows, it would fill the disk; the
    // limit, which the runs inherit, stops one that does at 16 MiB.
    rlimit fileSize{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &fileSize), 0);
    const rlimit previous = fileSize;
    fileSize.rlim_cur = std::min<rlim_t>(fileSize.rlim_max, 16 << 20);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &fileSize), 0);
    struct Restore {
        rlimit limit;
        ~Restore() { ::setrlimit(RLIMIT_FSIZE, &limit); }
    } restore{previous};

    for (const std::vector<std::string>& arguments :
        {std::vector<std::string>{"ausgabe.txt", "b.txt"}, {"b.txt", "Ausgabe.TXT"}, {"linked.txt", "b.txt"}}) {
        SCOPED_TRACE(arguments[0] + " " + arguments[1]);
        TemporaryDirectory directory;
        const fs::path report = directory.write("ausgabe.txt", "an earlier report\r\n");
        fs::create_hard_link(report, directory.path() / "linked.txt");
        directory.write("b.txt", "other\r\n");

        BackgroundRun run{directory.path(), arguments};
        const DetachedResult result = finished(run);

        EXPECT_TRUE(result.exited);
        EXPECT_EQ(result.exitCode, 70);
        const std::optional<std::string> kept = directory.read("ausgabe.txt");
        EXPECT_TRUE(kept == "an earlier report\r\n") << "it holds " << kept.value_or("").size() << " bytes now";
    }
}

}  // namespace
}  // namespace kolla::e2e
