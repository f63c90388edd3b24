// The Linux file layer on real files, FIFOs, devices and a pseudo-terminal.
// Like the layer itself, this test speaks POSIX directly. A FIFO as the
// report file must not make the open wait for a reader that may never come;
// once a reader is there, writes wait for room as usual. A file open for
// input cannot become the report file under any of its names: it would be
// emptied under its reader and then read back as it grows, without end.

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "errors/run_time_error.h"
#include "fakes/linux/fake_session_calls.h"
#include "files/file_table.h"
#include "files/name_resolution.h"
#include "output/report_file.h"
#include "platform/linux/host_files_linux.h"
#include "support/error_code_of.h"
#include "support/next_line.h"

namespace kolla::platform {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Changes the ASCII letters alone: 'b' (98) becomes 98 - 97 + 65 = 66, 'B'. Other bytes, such as
// those of an accented letter in the path, pass unchanged.
std::string upperCased(std::string text)
{
    for (char& byte : text) {
        if (byte >= 'a' && byte <= 'z')
            byte = static_cast<char>(byte - 'a' + 'A');
    }
    return text;
}

// A file that cannot be opened gives the same empty string as an empty one, so where it matters
// that a name exists or is absent, the tests ask `fs::exists` or `stat` as well.
std::string contentsOf(const fs::path& path)
{
    std::ifstream stream{path, std::ios::binary};
    return {std::istreambuf_iterator<char>{stream}, {}};
}

// Replaces what the file held. The stream is a temporary that dies at the end of the statement, so
// the bytes are flushed and the file is closed before the caller goes on; binary mode keeps CR LF
// as given.
void writeFile(const fs::path& path, const std::string& bytes)
{
    std::ofstream{path, std::ios::binary} << bytes;
}

using kolla::testing::errorCodeOf;

// Gives each test an empty directory of its own and a host on a session. The session stands before
// the host because members are built in order and destroyed in reverse, so the host finds it alive
// throughout.
class LinuxHostFilesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // `mkdtemp` writes the chosen name over the six X in place, which is why the pattern is a
        // writable string and is the directory's path afterwards.
        std::string pattern = (fs::temp_directory_path() / "kolla-files-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        directory = pattern;
    }
    void TearDown() override { fs::remove_all(directory); }

    std::string path(const std::string& name) const { return (directory / name).string(); }

    // Reads on from where the file pointer stands. The block of three bytes makes longer contents
    // take several reads: ten bytes come as 3, 3, 3 and 1, and a read of 0 ends the loop.
    std::string readAll(FileHandle handle)
    {
        std::string bytes;
        std::array<char, 3> block{};
        for (;;) {
            // A failed read ends the loop like the end of the file does, so an error shows up in
            // the caller's comparison as missing bytes.
            const auto got = host.read(handle, block);
            if (!got || *got == 0)
                return bytes;
            bytes.append(block.data(), *got);
        }
    }

    fs::path directory;
    TerminalSession session;
    LinuxHostFiles host{session};
};

TEST_F(LinuxHostFilesTest, DiskFileIsReadInFullBlocksFromWhereTheFilePointerIsMoved)
{
    writeFile(path("a.txt"), "0123456789");
    const auto handle = host.openForReading(path("a.txt"));
    ASSERT_TRUE(handle);
    EXPECT_EQ(host.deviceInformation(*handle), 0);

    std::array<char, 4> block{};
    EXPECT_EQ(host.read(*handle, block), 4U);
    // Positions count from the start of the file: four bytes are read by now, and 7 still leads to
    // "789", not to 4 + 7 = 11 behind the end.
    ASSERT_TRUE(host.seek(*handle, 7));
    EXPECT_EQ(readAll(*handle), "789");
    // Having met the end of the file does not keep the pointer from going back.
    ASSERT_TRUE(host.seek(*handle, 1));
    EXPECT_EQ(host.read(*handle, block), 4U);
    EXPECT_EQ(std::string(block.data(), 4), "1234");

    EXPECT_TRUE(host.close(*handle));
    // The handle is spent after the first close; a second close must report an error instead of
    // passing for a success.
    EXPECT_EQ(host.close(*handle).error().dosError, 6);
}

TEST_F(LinuxHostFilesTest, FileOverFourGibibytesIsOpenedAndReadPastTheFourGibibyteMark)
{
    // 4294967296, the first offset that needs a 33rd bit.
    constexpr std::uint64_t mark = std::uint64_t{1} << 32;
    writeFile(path("large.txt"), "head");
    // Extends the file to 4294967298 bytes without writing them; on file systems with sparse files
    // the gap takes next to no room on the disk.
    fs::resize_file(path("large.txt"), mark + 2);
    {
        // Input and output together keep the file's contents; opened for output alone, the stream
        // would empty it.
        std::fstream stream{path("large.txt"), std::ios::binary | std::ios::in | std::ios::out};
        // 'e' lands on the last offset below the mark, 'n' on the mark and 'd' on the file's last
        // byte. Reading from the mark must therefore give "nd"; an offset cut to 32 bits would be
        // 0 and give "head" instead.
        stream.seekp(static_cast<std::streamoff>(mark - 1));
        stream << "end";
    }
    const auto handle = host.openForReading(path("large.txt"));
    ASSERT_TRUE(handle) << handle.error().call;

    std::array<char, 4> block{};
    EXPECT_EQ(host.read(*handle, block), 4U);
    EXPECT_EQ(std::string(block.data(), 4), "head");
    ASSERT_TRUE(host.seek(*handle, mark));
    EXPECT_EQ(readAll(*handle), "nd");
    EXPECT_TRUE(host.close(*handle));
}

TEST_F(LinuxHostFilesTest, NamesResolveWithoutRegardToLetterCase)
{
    fs::create_directory(directory / "Sub");
    writeFile(path("a.txt"), "");
    writeFile(path("Sub/B.Txt"), "");
    // The directories on the way are upper-cased too, so each part of the path has to be found by
    // its spelling on the disk, not just the last one.
    const std::string upperDirectory = upperCased(directory.string());

    EXPECT_EQ(resolveName(host, codePage437CodeSet(), upperDirectory + "/A.TXT", upperDirectory + "/A.TXT"),
        path("a.txt"));
    EXPECT_EQ(resolveName(host, codePage437CodeSet(), upperDirectory + "/SUB/B.TXT", upperDirectory + "/SUB/B.TXT"),
        path("Sub/B.Txt"));
    // With `a.txt` and `A.TXT` side by side, the name spelled exactly as asked wins over the one
    // that differs in case.
    writeFile(path("A.TXT"), "");
    EXPECT_EQ(resolveName(host, codePage437CodeSet(), upperDirectory + "/A.TXT", upperDirectory + "/A.TXT"),
        path("A.TXT"));
}

// Whether the file system gives the directory's entries offsets past 32
// bits, as ext4's hashed directories do: a 32-bit build without large-file
// support cannot list such a directory.
bool entriesLieBeyond32BitOffsets(const fs::path& directory)
{
    const int handle = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A directory that cannot be opened counts as one without large offsets, so the caller skips
    // its test instead of failing it.
    if (handle < 0)
        return false;
    // The kernel packs records of differing lengths into this buffer; the alignment is the one its
    // record type asks for.
    alignas(dirent64) std::array<char, 4096> records{};
    bool beyond = false;
    // `getdents64` returns 0 after the last entry and -1 on an error; both end the loop, as does
    // the first large offset found.
    for (ssize_t got; !beyond && (got = ::getdents64(handle, records.data(), records.size())) > 0;) {
        for (ssize_t at = 0; at < got;) {
            dirent64 entry{};
            // Copies just the fixed fields in front of the name. A record with a short name is
            // smaller than the whole struct, so copying all of it could read past the end of the
            // buffer.
            std::memcpy(&entry, records.data() + at, offsetof(dirent64, d_name));
            // The offset is a signed type; as an unsigned one, a value with its top bit set counts
            // as large too instead of as negative.
            beyond = beyond || static_cast<std::uint64_t>(entry.d_off) > 0xffff'ffffU;
            // The record length covers the name and its padding, so it leads to the start of the
            // next record.
            at += entry.d_reclen;
        }
    }
    ::close(handle);
    return beyond;
}

TEST_F(LinuxHostFilesTest, DirectoryWithEntriesBeyond32BitOffsetsIsListedWholeAndResolved)
{
    // Listed in byte order, in which 'A' (65) comes before 'a' (97) and 'n', because the sorted
    // listing is compared with it as it stands. The comparison also fails if "." or ".." are
    // reported.
    const std::vector<std::string> names{"Alt.Txt", "ausgabe.txt", "neu.txt"};
    for (const std::string& name : names)
        writeFile(path(name), "");
    if (!entriesLieBeyond32BitOffsets(directory))
        GTEST_SKIP() << "the file system of " << directory << " gives small directory offsets; ext4 gives large ones";

    std::vector<std::string> listed;
    // The names are copied inside the callback, so the list does not depend on how long the views
    // stay valid.
    ASSERT_TRUE(host.forEachEntry(directory.string(), [&](std::string_view name) { listed.emplace_back(name); }));
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, names);
    const std::string typed = directory.string() + "/ALT.TXT";
    EXPECT_EQ(resolveName(host, codePage437CodeSet(), typed, typed), path("Alt.Txt"));
}

// One refused open: `name` is relative to the test's directory, and `forWriting` picks between the
// host's two ways of opening an existing file.
struct OpenErrorCase {
    const char* description;
    const char* name;
    bool forWriting;
    std::uint16_t dosError;
};

class LinuxOpenErrorTest : public LinuxHostFilesTest, public ::testing::WithParamInterface<OpenErrorCase> {};

TEST_P(LinuxOpenErrorTest, SpeaksTheDosErrorNumber)
{
    writeFile(path("file"), "");
    fs::create_directory(directory / "folder");
    const std::string name = path(GetParam().name);
    const auto handle = GetParam().forWriting ? host.openForOutput(name) : host.openForReading(name);
    ASSERT_FALSE(handle);
    EXPECT_EQ(handle.error().dosError, GetParam().dosError);
    // Opening for output does not create a missing file; that is left to `createNew`.
    EXPECT_FALSE(fs::exists(directory / "missing"));
}

// The number depends on where the name fails: 2 when just its last part is missing, 3 when a part
// on the way is missing or is no directory, 5 when the name itself is a directory. The tests are
// named by index, since gtest allows no spaces in parameter names.
INSTANTIATE_TEST_SUITE_P(Cases, LinuxOpenErrorTest,
    ::testing::Values(OpenErrorCase{"missing file", "missing", false, 2},
        OpenErrorCase{"missing file for writing", "missing", true, 2},
        OpenErrorCase{"missing directory", "nowhere/file", false, 3},
        OpenErrorCase{"a file as directory", "file/file", false, 3},
        OpenErrorCase{"directory for reading", "folder", false, 5},
        OpenErrorCase{"directory for writing", "folder", true, 5}),
    [](const auto& info) { return std::to_string(info.index); });

TEST_F(LinuxHostFilesTest, ReadOnlyFileRefusesWriting)
{
    // Root opens the file for writing whatever its mode says, so the refusal cannot be seen there.
    if (::geteuid() == 0)
        GTEST_SKIP() << "permissions do not bind the superuser";
    writeFile(path("a.txt"), "kept");
    // The file can still be removed at the end: deleting a name takes write permission on the
    // directory, not on the file.
    fs::permissions(path("a.txt"), fs::perms::owner_read);
    const auto handle = host.openForOutput(path("a.txt"));
    ASSERT_FALSE(handle);
    EXPECT_EQ(handle.error().dosError, 5);
}

TEST_F(LinuxHostFilesTest, WriteAndEndOfFileChangeOnlyWhatTheyAreAskedTo)
{
    writeFile(path("a.txt"), "abcdef");
    const auto handle = host.openForOutput(path("a.txt"));
    ASSERT_TRUE(handle);
    // The open has not emptied the file: two bytes are replaced and "cdef" stays behind them.
    EXPECT_EQ(host.write(*handle, "XY"), 2U);
    EXPECT_EQ(contentsOf(path("a.txt")), "XYcdef");
    // Cuts the file where the pointer stands, at 2 after the write. Emptying a file is thus a step
    // apart from opening it, which leaves room to check and lock the file first.
    ASSERT_TRUE(host.setEndOfFile(*handle));
    EXPECT_EQ(contentsOf(path("a.txt")), "XY");
    EXPECT_TRUE(host.close(*handle));
}

TEST_F(LinuxHostFilesTest, ReportFileIsCreatedUpperCasedWithTheUsualPermissions)
{
    // The mask can be read only by setting it, so it is set to 0 and put back at once; it belongs
    // to the whole process, and files made in between would be open to everyone.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    FileTable table{host};
    // The output is lent before number 3 is open; what the report prints goes to the file opened
    // under that number later.
    FileOutput output = table.lendOutput(3);
    ReportFile report{output};

    // The whole name is upper-cased; the directories on the way are found.
    table.openOutput(3, path("ausgabe.txt"));
    // Printing text adds no line end; the CR LF expected below comes from `endLine`.
    report.printText("x");
    report.endLine();
    table.closeFile(3);

    const fs::path created = directory / "AUSGABE.TXT";
    EXPECT_EQ(contentsOf(created), "x\r\n");
    struct stat status {};
    ASSERT_EQ(::stat(created.c_str(), &status), 0);
    // With the common mask 022, 0666 & ~022 leaves 0644: the file asks for the usual rights and
    // the user's mask decides.
    EXPECT_EQ(status.st_mode & 0777, 0666 & ~mask);
}

TEST_F(LinuxHostFilesTest, ExistingReportFileOfAnyCaseIsEmptied)
{
    writeFile(path("Ausgabe.txt"), "an older, longer report\r\n");
    FileTable table{host};
    FileOutput output = table.lendOutput(3);
    ReportFile report{output};

    // The existing file is found without regard to case and keeps its spelling; a name is
    // upper-cased only when a new file has to be created.
    table.openOutput(3, path("ausgabe.txt"));
    // Empty as soon as it is open, before the first text is printed.
    EXPECT_EQ(contentsOf(path("Ausgabe.txt")), "");
    report.printText("new");
    table.closeFile(3);

    EXPECT_EQ(contentsOf(path("Ausgabe.txt")), "new");
    EXPECT_FALSE(fs::exists(path("AUSGABE.TXT")));
}

TEST_F(LinuxHostFilesTest, OutputFollowsNoLinkAndCreatesOnlyWhereNothingStands)
{
    writeFile(path("target"), "kept");
    fs::create_symlink(path("target"), path("link"));
    // The target does not exist, so an open that followed this link and created files would leave
    // `new.txt` behind; the check further down looks for it.
    fs::create_symlink(path("new.txt"), path("dangling"));
    // A link to itself: resolving it never arrives anywhere.
    fs::create_symlink("loop", path("loop"));

    for (const char* name : {"link", "dangling"}) {
        SCOPED_TRACE(name);
        const auto opened = host.openForOutput(path(name));
        ASSERT_FALSE(opened);
        EXPECT_TRUE(opened.error().symbolicLink);
        EXPECT_EQ(opened.error().dosError, 5);
        // A link takes up its name even when it leads nowhere, so creating a new file there fails
        // as it does over a regular file.
        const auto created = host.createNew(path(name));
        ASSERT_FALSE(created);
        EXPECT_EQ(created.error().dosError, dos::fileExists);
    }
    const auto createdOverFile = host.createNew(path("target"));
    ASSERT_FALSE(createdOverFile);
    EXPECT_EQ(createdOverFile.error().dosError, dos::fileExists);
    EXPECT_EQ(contentsOf(path("target")), "kept");
    EXPECT_FALSE(fs::exists(path("new.txt")));

    // A loop on the way is no link at the end of the name.
    const auto throughLoop = host.openForOutput(path("loop/x"));
    ASSERT_FALSE(throughLoop);
    // Linux gives the same errno, ELOOP, for a final link that may not be followed and for a loop
    // among the directories, so the errno alone does not tell these two cases apart.
    EXPECT_FALSE(throughLoop.error().symbolicLink);
    EXPECT_EQ(throughLoop.error().dosError, 3);
}

TEST_F(LinuxHostFilesTest, StatusTellsTypeLinksAndOwner)
{
    writeFile(path("a.txt"), "");
    fs::create_hard_link(path("a.txt"), path("b.txt"));
    const auto file = host.openForOutput(path("a.txt"));
    const auto device = host.openForOutput("/dev/null");
    ASSERT_TRUE(file);
    ASSERT_TRUE(device);

    const auto fileStatus = host.status(*file);
    ASSERT_TRUE(fileStatus);
    EXPECT_EQ(fileStatus->type, FileType::regularFile);
    // One file with two names, `a.txt` and `b.txt`; the count is that of the file, whichever name
    // opened it.
    EXPECT_EQ(fileStatus->linkCount, 2U);
    EXPECT_TRUE(fileStatus->ownedByUserOrAdministrator);
    // The status is taken through the other name on purpose: volume and index together identify
    // the file, not the name it was opened by.
    struct stat named {};
    ASSERT_EQ(::stat(path("b.txt").c_str(), &named), 0);
    EXPECT_EQ(fileStatus->index, named.st_ino);
    EXPECT_EQ(fileStatus->volume, named.st_dev);
    EXPECT_EQ(host.status(*device)->type, FileType::characterDevice);
}

// What a name leads to now, a link not followed, and what its directory
// lets others do; the directory of a name without one is the current one.
TEST_F(LinuxHostFilesTest, NameStatusTellsTheLinkItselfAndTheDirectory)
{
    writeFile(path("a.txt"), "");
    fs::create_hard_link(path("a.txt"), path("b.txt"));
    fs::create_symlink(path("a.txt"), path("link"));
    const auto file = host.openForOutput(path("a.txt"));
    ASSERT_TRUE(file);
    const auto held = host.status(*file);
    const auto named = host.statusOfName(path("b.txt"));
    ASSERT_TRUE(held && named);
    EXPECT_EQ(named->type, FileType::regularFile);
    // Equal pairs mean that the name still leads to the file held open, here through its second
    // name.
    EXPECT_EQ(std::pair(named->volume, named->index), std::pair(held->volume, held->index));
    EXPECT_EQ(named->linkCount, 2U);
    EXPECT_TRUE(named->ownedByUserOrDirectoryOwner);
    // Followed, the link would give the type of `a.txt`, a regular file.
    EXPECT_EQ(host.statusOfName(path("link"))->type, FileType::other);
    EXPECT_EQ(host.statusOfName(path("missing")).error().dosError, 2);
    EXPECT_TRUE(host.close(*file));

    // Shared means sticky and writable by someone besides the owner: 01777 and 01770 are, 01700 is
    // not for want of other writers, and 0777 is not for want of the sticky bit.
    const struct {
        fs::perms mode;
        bool shared;
    } directories[] = {
        {fs::perms::all | fs::perms::sticky_bit, true},
        {fs::perms::owner_all | fs::perms::group_all | fs::perms::sticky_bit, true},
        {fs::perms::owner_all | fs::perms::sticky_bit, false},
        {fs::perms::all, false},
    };
    // Each mode leaves the owner all rights, so the test can still reach the file and clean up.
    for (const auto& entry : directories) {
        fs::permissions(directory, entry.mode);
        EXPECT_EQ(host.statusOfName(path("a.txt"))->inSharedStickyDirectory, entry.shared)
            << static_cast<int>(entry.mode);
    }
    fs::permissions(directory, fs::perms::all | fs::perms::sticky_bit);
    // The current directory belongs to the whole process. It is put back before the test ends, as
    // the directory entered here is about to be deleted.
    const fs::path previous = fs::current_path();
    fs::current_path(directory);
    EXPECT_TRUE(host.statusOfName("a.txt")->inSharedStickyDirectory);
    fs::current_path(previous);
}

// Record locks belong to a process, the other two to an open file. On Linux's local file systems
// `flock` does not see the locks made by `fcntl`, so one kind of lock alone does not keep out all
// three lockers.
enum class OthersLock { recordLock, openFileLock, flockLock };

// Whether another process can take a write lock of that kind on the whole
// file now; nothing when it could not tell.
std::optional<bool> othersCanLock(const std::string& path, OthersLock lock)
{
    // Record locks do not conflict within one process, so the question has to be asked from
    // another one.
    const pid_t child = ::fork();
    if (child < 0)
        return std::nullopt;
    // The child answers by its exit code: 0 for a lock taken, 1 for a lock held elsewhere, 2 for
    // not known. It leaves by `_exit`, so that it neither runs the test program's exit handlers
    // nor writes its buffers a second time.
    if (child == 0) {
        const int handle = ::open(path.c_str(), O_RDWR);
        if (handle < 0)
            ::_exit(2);
        int result = 0;
        if (lock == OthersLock::flockLock) {
            // Without LOCK_NB the child would wait for the lock and the parent for the child.
            result = ::flock(handle, LOCK_EX | LOCK_NB);
        } else {
            // Zeroed, the start and length mean the whole file however far it grows, and the
            // process id is 0 as F_OFD_SETLK demands.
            struct flock wholeFile {};
            wholeFile.l_type = F_WRLCK;
            wholeFile.l_whence = SEEK_SET;
            result = ::fcntl(handle, lock == OthersLock::recordLock ? F_SETLK : F_OFD_SETLK, &wholeFile);
        }
        if (result == 0)
            ::_exit(0);
        ::_exit(errno == EAGAIN || errno == EACCES || errno == EWOULDBLOCK ? 1 : 2);
    }
    int status = 0;
    // A child killed by a signal tells nothing either. The empty result equals neither true nor
    // false, so a helper that failed cannot pass for an expected answer.
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) == 2)
        return std::nullopt;
    return WEXITSTATUS(status) == 0;
}

class LinuxReportLockTest : public LinuxHostFilesTest, public ::testing::WithParamInterface<OthersLock> {};

// A lock of the process rather than of the open file would go with the
// close of any descriptor of the file in the process.
TEST_P(LinuxReportLockTest, TheLockKeepsOutEveryKindOfLockerAndOutlastsTheCloseOfAnotherDescriptor)
{
    writeFile(path("AUSGABE.TXT"), "");
    const auto handle = host.openForOutput(path("AUSGABE.TXT"));
    ASSERT_TRUE(handle);
    // Shows first that the child can take this kind of lock here; otherwise the refusals below
    // would prove little.
    EXPECT_EQ(othersCanLock(path("AUSGABE.TXT"), GetParam()), true);
    ASSERT_TRUE(host.lockExclusively(*handle));
    EXPECT_EQ(othersCanLock(path("AUSGABE.TXT"), GetParam()), false);

    const int another = ::open(path("AUSGABE.TXT").c_str(), O_RDONLY);
    ASSERT_GE(another, 0);
    ::close(another);
    EXPECT_EQ(othersCanLock(path("AUSGABE.TXT"), GetParam()), false);

    EXPECT_TRUE(host.close(*handle));
    // The lock ends with the close of the handle that took it, without a call to unlock.
    EXPECT_EQ(othersCanLock(path("AUSGABE.TXT"), GetParam()), true);
}

INSTANTIATE_TEST_SUITE_P(Kinds, LinuxReportLockTest,
    ::testing::Values(OthersLock::recordLock, OthersLock::openFileLock, OthersLock::flockLock), [](const auto& info) {
        // Without a default case, compilers can warn when a kind is added and not named here; the
        // last kind leaves the switch so that the function ends in a return.
        switch (info.param) {
        case OthersLock::recordLock:
            return std::string{"recordLock"};
        case OthersLock::openFileLock:
            return std::string{"openFileLock"};
        case OthersLock::flockLock:
            break;
        }
        return std::string{"flockLock"};
    });

TEST_F(LinuxHostFilesTest, ReportFileHeldByOneHostIsRefusedToAnotherWith70UntilClosed)
{
    FileTable first{host};
    FileOutput output = first.lendOutput(3);
    ReportFile report{output};
    first.openOutput(3, path("ausgabe.txt"));
    report.printText("first");

    // A second host in the same process, with a table of its own: a lock owned by the process
    // would not keep it out.
    LinuxHostFiles otherHost{session};
    FileTable second{otherHost};
    const auto refused = testing::errorOf([&] { second.openOutput(3, path("ausgabe.txt")); });
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->code, 70);
    EXPECT_EQ(refused->cause, "another run or program has locked the file");
    // The first run goes on as if nothing had happened. Had the refused open emptied the file,
    // this text would land at offset 5 behind five zero bytes.
    report.printText(" run");
    EXPECT_EQ(contentsOf(path("AUSGABE.TXT")), "first run");

    first.closeFile(3);
    // The same table and number serve again after the refusal, and now the open gets as far as
    // emptying the file.
    EXPECT_EQ(errorCodeOf([&] { second.openOutput(3, path("ausgabe.txt")); }), 0);
    EXPECT_EQ(contentsOf(path("AUSGABE.TXT")), "");
}

TEST_F(LinuxHostFilesTest, FifoIsReadLikeADiskFileAndRefusesToMoveBack)
{
    ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0600), 0);
    // Opening a FIFO for writing waits for a reader, so it needs a thread of its own; the host's
    // open on the next line is that reader.
    std::thread writer{[&] { std::ofstream{path("fifo"), std::ios::binary} << "abc\r\ndef\r\n"; }};
    const auto handle = host.openForReading(path("fifo"));
    // The ten bytes fit into the pipe, so the writer finishes before anything is read. Its end is
    // then closed, and the reads below find an end instead of waiting.
    writer.join();
    ASSERT_TRUE(handle);

    EXPECT_EQ(host.deviceInformation(*handle), 0);
    EXPECT_TRUE(host.seek(*handle, 0));
    EXPECT_EQ(readAll(*handle), "abc\r\ndef\r\n");
    // Ten bytes have been read, so position 10 is where the FIFO stands already and nothing has to
    // move; going back to 0 would need bytes that are gone.
    EXPECT_TRUE(host.seek(*handle, 10));
    EXPECT_EQ(host.seek(*handle, 0).error().dosError, 25);
    EXPECT_TRUE(host.close(*handle));
}

TEST_F(LinuxHostFilesTest, FifoGivesItsLinesThroughTheFileTable)
{
    ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0600), 0);
    std::thread writer{[&] { std::ofstream{path("fifo"), std::ios::binary} << "abc\r\ndef"; }};
    FileTable table{host};
    table.openInput(1, path("fifo"));
    writer.join();

    EXPECT_EQ(kolla::testing::nextLine(table, 1), "abc");
    // The last line has no line end and still counts as a line; the end comes after it.
    EXPECT_EQ(kolla::testing::nextLine(table, 1), "def");
    EXPECT_TRUE(table.atEnd(1));
}

TEST_F(LinuxHostFilesTest, NullDeviceIsACharacterDeviceAtTheEndOfItsInput)
{
    const auto handle = host.openForReading("/dev/null");
    ASSERT_TRUE(handle);
    EXPECT_TRUE(host.setRawMode(*handle));
    // The bit for "not at the end" is missing: a device with nothing to give is at its end from
    // the start.
    EXPECT_EQ(host.deviceInformation(*handle), characterDeviceBit);
    EXPECT_TRUE(host.close(*handle));

    FileTable table{host};
    table.openInput(1, "/dev/null");
    EXPECT_TRUE(table.atEnd(1));
    EXPECT_EQ(errorCodeOf([&] { kolla::testing::nextLine(table, 1); }), errors::inputPastEnd);
}

TEST_F(LinuxHostFilesTest, LookingForTheEndOfADeviceLosesNoByte)
{
    const auto handle = host.openForReading("/dev/zero");
    ASSERT_TRUE(handle);
    EXPECT_EQ(host.deviceInformation(*handle), characterDeviceBit | notAtEndOfInputBit);
    // Filled with 'x', so that the zero expected below can come only from the read.
    std::array<char, 1> byte{'x'};
    EXPECT_EQ(host.read(*handle, byte), 1U);
    EXPECT_EQ(byte[0], '\0');
    EXPECT_TRUE(host.close(*handle));
}

TEST_F(LinuxHostFilesTest, FullDeviceTakesNothingWithoutAnError)
{
    const auto handle = host.openForOutput("/dev/full");
    ASSERT_TRUE(handle);
    // Linux fails a write to this device with ENOSPC. The host passes that on as a count of 0, not
    // as an error, and the layers above turn the short count into an error for the run.
    EXPECT_EQ(host.write(*handle, "abc"), 0U);
    EXPECT_TRUE(host.close(*handle));

    FileTable table{host};
    FileOutput output = table.lendOutput(3);
    ReportFile report{output};
    table.openOutput(3, "/dev/full");
    EXPECT_EQ(errorCodeOf([&] { report.printText("abc"); }), errors::deviceIoError);
}

// A terminal read as an input file whose raw mode the system refuses would
// be read a line at a time, echoed: the open ends with the error, the
// terminal keeps its modes and the file number stays free.
TEST(LinuxTerminalInput, RawModeRefusedEndsTheOpenWithItsError)
{
    kolla::testing::FakeSessionCalls calls;
    TerminalSession session{calls};
    LinuxHostFiles host{session};
    // The open of the file takes the lowest free descriptor: the fake's
    // terminal stands there.
    const int descriptor = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    // The descriptor is opened and closed just to learn its number; nothing else may open a file
    // between here and the table's open.
    ASSERT_GE(descriptor, 0);
    ::close(descriptor);
    calls.addInputTerminal(descriptor, false);
    const tcflag_t found = calls.modesOf(descriptor).c_lflag;
    // The terminal has to begin in line mode, or the checks for raw mode below would hold without
    // any change.
    ASSERT_NE(found & ICANON, 0U);
    FileTable table{host};

    calls.failures["setModes"] = EIO;
    EXPECT_EQ(errorCodeOf([&] { table.openInput(1, "/dev/null"); }), 72);
    EXPECT_EQ(calls.modesOf(descriptor).c_lflag, found);
    // Number 1 is treated as not open, so the failed open left no half-opened file in the table.
    EXPECT_EQ(errorCodeOf([&] { table.atEnd(1); }), errors::badFileNumber);

    calls.failures.clear();
    // This succeeds on the fake's terminal only if the failed open closed its descriptor; a leaked
    // one would push this open to a higher number.
    table.openInput(1, "/dev/null");
    EXPECT_EQ(calls.modesOf(descriptor).c_lflag & ICANON, 0U) << "the same descriptor, raw once allowed";
    table.closeFile(1);
    EXPECT_EQ(calls.modesOf(descriptor).c_lflag, found);
}

TEST_F(LinuxHostFilesTest, TerminalIsReadRawAndRestoredAtClose)
{
    // O_NOCTTY keeps the pseudo-terminal from becoming the test's controlling terminal.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0)
        GTEST_SKIP() << "no pseudo-terminal here";
    const std::string terminal = ::ptsname(master);
    // Modes belong to the terminal, not to a descriptor, so this second descriptor sees what the
    // host sets and still works after the host's handle is closed.
    const int observer = ::open(terminal.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(observer, 0);
    termios before{};
    ASSERT_EQ(::tcgetattr(observer, &before), 0);

    const auto handle = host.openForReading(terminal);
    ASSERT_TRUE(handle);
    ASSERT_TRUE(host.setRawMode(*handle));
    EXPECT_EQ(host.deviceInformation(*handle), characterDeviceBit | notAtEndOfInputBit);  // nothing typed yet
    // More is typed than read, so that a lost byte shows instead of hanging.
    ASSERT_EQ(::write(master, "A\rBxyz", 6), 6);
    pollfd typedYet{observer, POLLIN, 0};
    // Waits up to two seconds for the typed bytes to arrive on the terminal's side, so that the
    // loop does not depend on timing.
    ASSERT_EQ(::poll(&typedYet, 1, 2000), 1);

    std::string typed;
    // Reads three of the six bytes typed: 'A', the carriage return and 'B'.
    for (int count = 0; count < 3; ++count) {
        // Each look takes the next byte and keeps it for the read.
        ASSERT_EQ(host.deviceInformation(*handle), characterDeviceBit | notAtEndOfInputBit);
        std::array<char, 1> byte{};
        ASSERT_EQ(host.read(*handle, byte), 1U);
        typed += byte[0];
    }
    EXPECT_EQ(typed, "A\rB");  // no CR to LF translation
    pollfd echoed{master, POLLIN, 0};
    // An echo would make the master readable; a tenth of a second without one counts as none.
    EXPECT_EQ(::poll(&echoed, 1, 100), 0);  // nothing echoed

    EXPECT_TRUE(host.close(*handle));
    termios after{};
    ASSERT_EQ(::tcgetattr(observer, &after), 0);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    ::close(observer);
    ::close(master);
}

// Holds a FIFO under the report's usual name. The tests build their own session and host, since
// one of them opens the report on another thread.
class LinuxFifoTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "kolla-fifo-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        directory = pattern;
        fifo = directory / "AUSGABE.TXT";
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    }
    void TearDown() override { fs::remove_all(directory); }

    fs::path directory;
    fs::path fifo;
};

TEST_F(LinuxFifoTest, WithoutAReaderTheReportFileIsAnUnavailableDeviceAtOnce)
{
    // Runs on a thread of its own so that the wait below can be limited; an open that waits for a
    // reader would otherwise hang the test.
    auto opened = std::async(std::launch::async, [&] {
        TerminalSession session;
        LinuxHostFiles host{session};
        FileTable table{host};
        try {
            table.openOutput(3, fifo.string());
        } catch (const RunTimeError& error) {
            return static_cast<int>(error.code);
        }
        return 0;
    });
    if (opened.wait_for(5s) != std::future_status::ready) {
        // A reader lets the waiting open go, so that the test can end.
        const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
        // Needed before leaving: the destructor of a future from `std::async` waits for its task
        // as well.
        opened.wait();
        ::close(reader);
        FAIL() << "the open waited for a reader";
    }
    EXPECT_EQ(opened.get(), 68);
}

TEST_F(LinuxFifoTest, WithAReaderWritesWaitForRoomAndLoseNothing)
{
    // Many times what a pipe holds, read only after a pause: the writes must
    // wait, not fall short.
    const std::string report(4 << 20, 'r');
    std::string received;
    std::thread reader{[&] {
        const int handle = ::open(fifo.c_str(), O_RDONLY);
        // The pause lets the pipe fill up, normally at 65536 bytes, a 64th of the 4194304 written,
        // so the writer really meets a full pipe.
        std::this_thread::sleep_for(100ms);
        char block[65536];
        // Ends with a read of 0, which comes once the writing end is closed.
        for (ssize_t got = 0; (got = ::read(handle, block, sizeof block)) > 0;)
            received.append(block, static_cast<std::size_t>(got));
        ::close(handle);
    }};

    {
        TerminalSession session;
        LinuxHostFiles host{session};
        FileTable table{host};
        // The reader may not have reached its open yet.
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        // Until the reader has opened its end, each open fails at once as in the test above, so it
        // is tried again every millisecond for up to five seconds.
        for (;;) {
            try {
                table.openOutput(3, fifo.string());
                break;
            } catch (const RunTimeError&) {
                if (std::chrono::steady_clock::now() > deadline) {
                    // Opens and closes the writing end without waiting, so that a reader stuck in
                    // its open gets through, reads the end and can be joined.
                    const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
                    ::close(writer);
                    reader.join();
                    FAIL() << "the reader never came";
                }
                std::this_thread::sleep_for(1ms);
            }
        }
        // The error is kept and checked later: an exception leaving the test here would destroy a
        // thread not yet joined, which ends the program.
        int error = 0;
        try {
            table.write(3, report);
            table.closeFile(3);
        } catch (const RunTimeError& raised) {
            error = raised.code;
        }
        EXPECT_EQ(error, 0) << "a write that could not wait fell short";
    }
    // The reader fills `received` without a lock, so it may be looked at only after this join.
    reader.join();
    EXPECT_EQ(received.size(), report.size());
    // Compared as a truth value, so that a failure does not print megabytes of text.
    EXPECT_TRUE(received == report);
}

class LinuxFileInUseTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "kolla-in-use-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        directory = pattern;
        std::ofstream{directory / "a.txt", std::ios::binary} << "kept\r\n";
        std::ofstream{directory / "other.txt", std::ios::binary} << "other\r\n";
        // A second name for the same file, which a comparison of paths would take for another one.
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
        FileTable table{host};
        // An unrelated input comes first, so the check has to look past the first file in the
        // table to find the match.
        table.openInput(1, path("other.txt"));
        table.openInput(2, path("a.txt"));

        const auto error = testing::errorOf([&] { table.openOutput(3, path(name)); });

        ASSERT_TRUE(error);
        EXPECT_EQ(error->code, 70);
        EXPECT_EQ(error->cause, "one of the input files, not overwritten");
        EXPECT_EQ(contents("a.txt"), "kept\r\n");
        // The input also goes on from its start: the refused open has not disturbed the reader.
        EXPECT_EQ(kolla::testing::nextLine(table, 2), "kept");
    }
}

TEST_F(LinuxFileInUseTest, ClosedInputsAndDevicesAreFree)
{
    FileTable table{host};
    table.openInput(1, path("other.txt"));
    table.closeFile(1);
    // The same device may be input and output at once: the rule against overwriting an input holds
    // for files, as a device has no contents to lose.
    table.openInput(2, "/dev/null");
    table.openOutput(3, path("other.txt"));
    table.openOutput(4, "/dev/null");
    // Nothing was printed; the open alone emptied the former input.
    EXPECT_EQ(contents("other.txt"), "");
}

}  // namespace
}  // namespace kolla::platform
