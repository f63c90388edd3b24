// The Linux file host when the kernel fails its calls, as the fake file calls
// make any of them fail: the report file's locks refused in each way they can
// be, and the report's name changed by another program between the open and
// the status calls that check it. The same cases on the real kernel, one for
// each kind of outcome, are in tests/e2e/ (seccomp and strace).

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

#include "errors/run_time_error.h"
#include "fakes/linux/fake_file_calls.h"
#include "files/file_table.h"
#include "output/report_file.h"
#include "platform/linux/host_files_linux.h"
#include "support/error_code_of.h"

namespace kolla::platform {
namespace {

namespace fs = std::filesystem;

const std::string earlierReport = "an earlier report\r\n";
const std::string report = " 1  A.TXT: x = 1\r\n 1  B.TXT: x = 2\r\n";

std::optional<std::string> contentsOf(const fs::path& path)
{
    std::ifstream stream{path, std::ios::binary};
    if (!stream)
        return std::nullopt;
    return std::string{std::istreambuf_iterator<char>{stream}, {}};
}

void writeFile(const fs::path& path, const std::string& bytes)
{
    std::ofstream{path, std::ios::binary} << bytes;
}

class FailingFileCalls : public ::testing::Test {
protected:
    void SetUp() override
    {
        directory = makeDirectory();
        elsewhere = makeDirectory();
    }
    void TearDown() override
    {
        fs::remove_all(directory);
        fs::remove_all(elsewhere);
    }

    static fs::path makeDirectory()
    {
        std::string pattern = (fs::temp_directory_path() / "kolla-calls-XXXXXX").string();
        EXPECT_NE(::mkdtemp(pattern.data()), nullptr);
        return pattern;
    }

    // Opens the report as a run does, writes the report and closes it: the
    // error that ended it, if one did.
    std::optional<RunTimeError> writeReport()
    {
        FileTable table{host};
        FileOutput output = table.lendOutput(3);
        ReportFile file{output};
        return testing::errorOf([&] {
            table.openOutput(3, (directory / "AUSGABE.TXT").string());
            file.printText(report);
            table.closeFile(3);
        });
    }

    fs::path directory;
    fs::path elsewhere;
    testing::FakeFileCalls calls;
    TerminalSession session;
    LinuxHostFiles host{session, calls};
};

struct LockRefusal {
    const char* name;
    // The errno that flock and the open-file lock by fcntl fail with (0: the
    // call works).
    int flockError;
    int fcntlError;
    // 0: the run goes on without a lock.
    int code;
};

class LockRefusedByTheKernel : public FailingFileCalls, public ::testing::WithParamInterface<LockRefusal> {};

// A file system without locks (or a kernel without open-file locks) is used
// unlocked; a lock held elsewhere ends the run with 70; any other failure of
// the call ends it with the code of its error. Only a run that goes on
// touches the report file.
TEST_P(LockRefusedByTheKernel, EndsTheRunByItsKind)
{
    const LockRefusal& refusal = GetParam();
    writeFile(directory / "AUSGABE.TXT", earlierReport);
    if (refusal.flockError != 0)
        calls.failures["flockExclusive"] = refusal.flockError;
    if (refusal.fcntlError != 0)
        calls.failures["lockOpenFileWholly"] = refusal.fcntlError;

    const std::optional<RunTimeError> error = writeReport();

    EXPECT_EQ(error ? int{error->code} : 0, refusal.code);
    EXPECT_EQ(contentsOf(directory / "AUSGABE.TXT"), refusal.code == 0 ? report : earlierReport);
}

INSTANTIATE_TEST_SUITE_P(Refusals, LockRefusedByTheKernel,
    ::testing::Values(LockRefusal{"flock_ENOLCK", ENOLCK, 0, 0}, LockRefusal{"flock_EOPNOTSUPP", EOPNOTSUPP, 0, 0},
        LockRefusal{"flock_ENOSYS", ENOSYS, 0, 0}, LockRefusal{"flock_EWOULDBLOCK", EWOULDBLOCK, 0, 70},
        LockRefusal{"flock_EIO", EIO, 0, 72}, LockRefusal{"fcntl_ENOLCK", 0, ENOLCK, 0},
        LockRefusal{"fcntl_EOPNOTSUPP", 0, EOPNOTSUPP, 0}, LockRefusal{"fcntl_ENOSYS", 0, ENOSYS, 0},
        LockRefusal{"fcntl_EINVAL", 0, EINVAL, 0}, LockRefusal{"fcntl_EAGAIN", 0, EAGAIN, 70},
        LockRefusal{"fcntl_EACCES", 0, EACCES, 70}, LockRefusal{"fcntl_EIO", 0, EIO, 72},
        LockRefusal{"both_ENOLCK", ENOLCK, ENOLCK, 0}),
    [](const ::testing::TestParamInfo<LockRefusal>& info) { return std::string(info.param.name); });

struct RaceCase {
    const char* name;
    // Puts a second name to the user's file under the report's name.
    void (*plant)(const fs::path& own, const fs::path& report);
    int code;
    std::string cause;
    // What stands under the report's name afterwards.
    std::string report;
};

class ReportNameReplaced : public FailingFileCalls, public ::testing::WithParamInterface<RaceCase> {};

// The name replaced by a fresh file at the first status call after the open,
// where the end-to-end test holds the run: the file held has one name again,
// but not the report's. A link replaced by a file after the open refused it:
// still a link, not a missing path. The user's file is never emptied.
TEST_P(ReportNameReplaced, LeavesTheUsersFileAloneAndBlamesTheName)
{
    const RaceCase& entry = GetParam();
    const std::string kept = "the user's own file\r\n";
    writeFile(elsewhere / "own.txt", kept);
    entry.plant(elsewhere / "own.txt", directory / "AUSGABE.TXT");
    bool opened = false;
    bool replaced = false;
    calls.beforeCall = [&](std::string_view call, std::string_view path) {
        if (call == "open" && path.ends_with("/AUSGABE.TXT"))
            opened = true;
        else if (opened && !replaced && (call == "fstat" || call == "lstat" || call == "stat")) {
            replaced = true;
            writeFile(directory / "fresh", "fresh");
            fs::rename(directory / "fresh", directory / "AUSGABE.TXT");
        }
    };

    const std::optional<RunTimeError> error = writeReport();

    EXPECT_TRUE(replaced);
    EXPECT_EQ(error ? int{error->code} : 0, entry.code);
    EXPECT_EQ(error ? error->cause : "", entry.cause);
    EXPECT_EQ(contentsOf(elsewhere / "own.txt"), kept);
    EXPECT_EQ(contentsOf(directory / "AUSGABE.TXT"), entry.report);
}

INSTANTIATE_TEST_SUITE_P(Names, ReportNameReplaced,
    ::testing::Values(RaceCase{"SecondName",
                          [](const fs::path& own, const fs::path& name) { fs::create_hard_link(own, name); }, 0, "",
                          report},
        RaceCase{"SymbolicLink", [](const fs::path& own, const fs::path& name) { fs::create_symlink(own, name); }, 75,
            "a symbolic link, not used", "fresh"}),
    [](const ::testing::TestParamInfo<RaceCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kolla::platform
