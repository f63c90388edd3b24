// A file open for input cannot become the report file under any of its
// names: it would be emptied under its reader and then read back as it
// grows, without end.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "control/run_time_error.h"
#include "files/file_table.h"
#include "platform/host_files_linux.h"

namespace kolla::platform {
namespace {

namespace fs = std::filesystem;

// Gives each test a temporary directory in which one file goes by three names: a.txt, a hard link
// and a symbolic link. The first test holds that file open for input at the host and tries each
// name for writing; the second asks the same of a FileTable and expects error 70. Both then read
// the bytes back from disk, since a refusal that came after the file had been emptied would still
// look like a refusal.
constexpr std::uint16_t sharingViolation = 32;

class LinuxFileInUseTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "kolla-in-use-XXXXXX").string();
        // mkdtemp writes the final name over the six X's, so the pattern is the real directory
        // only after this call.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        directory = pattern;
        std::ofstream{directory / "a.txt", std::ios::binary} << "kept\r\n";
        std::ofstream{directory / "other.txt", std::ios::binary} << "other\r\n";
        fs::create_hard_link(directory / "a.txt", directory / "hard.txt");
        fs::create_symlink(directory / "a.txt", directory / "soft.txt");
    }
    void TearDown() override { fs::remove_all(directory); }

    std::string path(const char* name) const { return (directory / name).string(); }

    std::string contents(const char* name) const
    {
        std::ifstream stream{directory / name, std::ios::binary};
        return {std::istreambuf_iterator<char>{stream}, {}};
    }

    fs::path directory;
    TerminalSession session;
    // Declared after session, which it is constructed with; members are built in this order and
    // destroyed in reverse.
    LinuxHostFiles host{session};
};

TEST_F(LinuxFileInUseTest, InputIsRefusedForWritingUnderEveryNameUntilItIsClosed)
{
    const auto input = host.openForReading(path("a.txt"));
    ASSERT_TRUE(input);

    for (const char* name : {"a.txt", "hard.txt", "soft.txt"}) {
        SCOPED_TRACE(name);
        const auto output = host.openForWriting(path(name));
        ASSERT_FALSE(output);
        EXPECT_EQ(output.error().dosError, sharingViolation);
    }
    const auto other = host.openForWriting(path("other.txt"));
    EXPECT_TRUE(other);
    // A device is shared freely.
    const auto nullInput = host.openForReading("/dev/null");
    const auto nullOutput = host.openForWriting("/dev/null");
    EXPECT_TRUE(nullInput);
    EXPECT_TRUE(nullOutput);

    ASSERT_TRUE(host.close(*input));
    const auto afterwards = host.openForWriting(path("a.txt"));
    EXPECT_TRUE(afterwards);
    // Opening for writing does not empty the file by itself: the bytes from SetUp are still there.
    EXPECT_EQ(contents("a.txt"), "kept\r\n");
}

TEST_F(LinuxFileInUseTest, ReportFileThatIsAnInputFailsWith70AndChangesNothing)
{
    FileTable table{host};
    table.openInput(1, path("other.txt"));
    table.openInput(2, path("a.txt"));

    // Stays 0 if openOutput throws nothing, which then fails the comparison with 70.
    int error = 0;
    try {
        table.openOutput(3, path("hard.txt"));
    } catch (const RunTimeError& raised) {
        error = raised.code;
    }

    EXPECT_EQ(error, 70);
    EXPECT_EQ(contents("a.txt"), "kept\r\n");
    // The refused open has left the input on number 2 usable, still at its first line.
    EXPECT_EQ(table.readLine(2), "kept");
}

}  // namespace
}  // namespace kolla::platform
