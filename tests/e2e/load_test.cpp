// Two files of more than 4 GiB compare correctly, in the memory a small run
// takes: positions past 4 GiB are not wrapped, and nothing grows with the
// size of the input. The files are sparse, so they cost about 1 GiB of disk
// together. Skip this suite with ctest -E '^Load\.' or KOLLA_SKIP_LOAD=1.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "e2e/background_run.h"
#include "e2e/detached_run.h"

namespace kolla::e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr std::uint64_t gibibyte = 1ULL << 30;
constexpr std::uint64_t fourGibibytes = 4 * gibibyte;
// Each stretch of the file starts with one written page that holds two
// carriage returns; the rest of the stretch is a hole, read as zero bytes.
// The lines are 4094 and 28,672 zero bytes long, within the line limit.
constexpr std::uint64_t stretch = 32 * 1024;
constexpr std::size_t page = 4096;
constexpr std::uint64_t stretches = fourGibibytes / stretch;
// Two lines per stretch; the carriage return at 4 GiB ends the last hole's
// line, and the line after it is the one that differs.
constexpr std::uint64_t differingLine = 2 * stretches + 2;

void writeAt(int handle, std::uint64_t position, const std::string& bytes)
{
    if (::pwrite(handle, bytes.data(), bytes.size(), static_cast<off_t>(position)) !=
        static_cast<ssize_t>(bytes.size()))
        throw std::system_error(errno, std::generic_category(), "pwrite");
}

// Lines of zero bytes up to 4 GiB, then `tail` as one line and a last line.
std::uint64_t writeLoadFile(const fs::path& path, const std::string& tail)
{
    const int handle = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (handle < 0)
        throw std::system_error(errno, std::generic_category(), "open");
    std::string written(page, '\0');
    written.front() = '\r';
    written.back() = '\r';
    for (std::uint64_t index = 0; index < stretches; ++index)
        writeAt(handle, index * stretch, written);
    writeAt(handle, fourGibibytes, "\r" + tail + "\r\nthe same last line\r\n");
    struct stat status {};
    if (::fstat(handle, &status) != 0)
        status.st_blocks = 0;
    ::close(handle);
    return static_cast<std::uint64_t>(status.st_blocks) * 512;
}

long peakResidentKibibytes(const BackgroundRun& run)
{
    return run.usage().ru_maxrss;
}

TEST(Load, FilesBeyondFourGibibytesCompareInConstantMemory)
{
    if (const char* skip = std::getenv("KOLLA_SKIP_LOAD"); skip != nullptr && *skip != '\0' && *skip != '0')
        GTEST_SKIP() << "KOLLA_SKIP_LOAD is set";
    TemporaryDirectory directory;
    const fs::space_info space = fs::space(directory.path());
    if (space.available < 3 * gibibyte)
        GTEST_SKIP() << "needs 3 GiB free in " << directory.path() << ", has " << space.available / (1 << 20) << " MiB";

#if defined(__SANITIZE_ADDRESS__)
    // The address sanitizer holds freed memory back, up to 256 MiB, to catch
    // late uses of it; that is not the program's memory.
    const char* options = std::getenv("ASAN_OPTIONS");
    const std::string withoutQuarantine = std::string{options != nullptr ? options : ""} +
        (options != nullptr && *options != '\0' ? ":" : "") + "quarantine_size_mb=0";
    ::setenv("ASAN_OPTIONS", withoutQuarantine.c_str(), 1);
#endif
    // A small run of the same binary gives the memory that any run takes.
    directory.write("small/a.txt", "same\r\nfirst\r\n");
    directory.write("small/b.txt", "same\r\nsecond\r\n");
    BackgroundRun small{directory.path() / "small", {"a.txt", "b.txt"}};
    ASSERT_TRUE(small.waitFor(30s).has_value());
    const long smallPeak = peakResidentKibibytes(small);

    const std::uint64_t allocated =
        writeLoadFile(directory.path() / "a.bin", "the line after 4 GiB as the first file has it");
    if (allocated > gibibyte)
        GTEST_SKIP() << "the file system keeps no holes: a sparse file took " << allocated / (1 << 20) << " MiB";
    writeLoadFile(directory.path() / "b.bin", "the line after 4 GiB as the second file has it");
    ASSERT_GT(fs::file_size(directory.path() / "a.bin"), fourGibibytes);

    BackgroundRun run{directory.path(), {"a.bin", "b.bin"}};
    std::optional<DetachedResult> result = run.waitFor(120s);
    if (!result) {
        run.signal(SIGKILL);
        FAIL() << "no end within 120 s: positions past 4 GiB may wrap and read the files again from the start";
    }

    EXPECT_TRUE(result->exited);
    EXPECT_EQ(result->exitCode, 0);
    const std::string number = " " + std::to_string(differingLine) + " ";
    EXPECT_EQ(directory.read("AUSGABE.TXT"),
        number + " A.BIN: the line after 4 GiB as the first file has it\r\n" + number +
            " B.BIN: the line after 4 GiB as the second file has it\r\n");
    // The input buffers are a fixed size; anything that grew with the input
    // would show here in megabytes.
    EXPECT_LE(peakResidentKibibytes(run), smallPeak + 8 * 1024) << "a small run peaks at " << smallPeak << " KiB";
}

}  // namespace
}  // namespace kolla::e2e
