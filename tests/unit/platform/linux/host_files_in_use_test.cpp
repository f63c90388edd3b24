// A file open for input cannot become the report file under any of its
// names on real files: it would be emptied under its reader and then read
// back as it grows, without end.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "errors/run_time_error.h"
#include "files/file_table.h"
#include "platform/linux/host_files_linux.h"
#include "support/next_line.h"
#include "unit/error_code_of.h"

namespace kolla::platform {
namespace {

namespace fs = std::filesystem;

// Runs FileTables over real files in a fresh temporary directory, where a.txt and hard.txt are two
// names of one file. One test opens that file as an input and expects the report open to fail
// under either name, with the bytes and the reader undisturbed. The other opens for output a file
// whose input has been closed, and /dev/null while it is still an input.
class LinuxFileInUseTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "kolla-in-use-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        directory = pattern;
        std::ofstream{directory / "a.txt", std::ios::binary} << "kept\r\n";
        std::ofstream{directory / "other.txt", std::ios::binary} << "other\r\n";
        fs::create_hard_link(directory / "a.txt", directory / "hard.txt");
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
    LinuxHostFiles host{session};
};

TEST_F(LinuxFileInUseTest, ReportFileThatIsAnInputFailsWith70UnderEveryNameAndChangesNothing)
{
    for (const char* name : {"a.txt", "hard.txt"}) {
        SCOPED_TRACE(name);
        // A fresh table for each name lets the numbers 1 to 3 be opened again and has number 2
        // start at the first line.
        FileTable table{host};
        table.openInput(1, path("other.txt"));
        table.openInput(2, path("a.txt"));

        const auto error = testing::errorOf([&] { table.openOutput(3, path(name)); });

        // Ends the test if nothing was thrown, because the next lines dereference the error.
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code, 70);
        EXPECT_EQ(error->cause, "one of the input files, not overwritten");
        EXPECT_EQ(contents("a.txt"), "kept\r\n");
        EXPECT_EQ(kolla::testing::nextLine(table, 2), "kept");
    }
}

TEST_F(LinuxFileInUseTest, ClosedInputsAndDevicesAreFree)
{
    FileTable table{host};
    table.openInput(1, path("other.txt"));
    table.closeFile(1);
    table.openInput(2, "/dev/null");
    table.openOutput(3, path("other.txt"));
    table.openOutput(4, "/dev/null");
    // The open alone has emptied the file: it held "other\r\n" and nothing was written to it
    // since.
    EXPECT_EQ(contents("other.txt"), "");
}

}  // namespace
}  // namespace kolla::platform
