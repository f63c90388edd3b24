// The report file in a directory that others can write to: whatever they
// place under its name, the run writes nowhere else and empties nothing
// else, and a second run leaves the first one's report alone.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "e2e/background_run.h"
#include "e2e/detached_run.h"
#include "e2e/tmux_harness.h"

namespace kolla::e2e {
namespace {

namespace fs = std::filesystem;

const std::string kept = "the user's own file\r\n";

// Setting up devices and other users' files takes the superuser.
bool systemTestsAllowed()
{
    const char* allowed = std::getenv("KOLLA_SYSTEM_TESTS");
    return allowed != nullptr && std::string{allowed} == "1" && ::geteuid() == 0;
}

constexpr uid_t anotherUser = 65534;

using Plant = std::function<void(const fs::path& directory, const fs::path& elsewhere)>;

struct PlantedCase {
    const char* description;
    // Plants a name in the run's directory; elsewhere holds the user's files.
    Plant plant;
    int exitCode;
    // What a script reads on standard error: the cause, not only the code.
    std::string errorLine;
};

void runWithPlanted(const PlantedCase& entry)
{
    SCOPED_TRACE(entry.description);
    TemporaryDirectory directory;
    TemporaryDirectory elsewhere;
    directory.write("a.txt", "x = 1\r\n");
    directory.write("b.txt", "x = 2\r\n");
    elsewhere.write("own.txt", kept);
    entry.plant(directory.path(), elsewhere.path());

    const DetachedResult result = runDetached(directory.path(), {"a.txt", "b.txt"});

    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.exitCode, entry.exitCode);
    EXPECT_EQ(result.standardError, entry.errorLine);
    EXPECT_EQ(elsewhere.read("own.txt"), kept);
    EXPECT_FALSE(elsewhere.read("new.txt").has_value());
}

TEST(SharedDirectory, NoLinkPlantedUnderTheReportsNameIsFollowedOrEmptied)
{
    const PlantedCase cases[] = {
        {"symbolic link to a file",
            [](const fs::path& directory, const fs::path& elsewhere) {
                fs::create_symlink(elsewhere / "own.txt", directory / "AUSGABE.TXT");
            },
            75, "kolla: AUSGABE.TXT: a symbolic link, not used (error 75)\n"},
        {"symbolic link in another letter case",
            [](const fs::path& directory, const fs::path& elsewhere) {
                fs::create_symlink(elsewhere / "own.txt", directory / "ausgabe.txt");
            },
            75, "kolla: AUSGABE.TXT: a symbolic link, not used (error 75)\n"},
        {"dangling symbolic link",
            [](const fs::path& directory, const fs::path& elsewhere) {
                fs::create_symlink(elsewhere / "new.txt", directory / "AUSGABE.TXT");
            },
            75, "kolla: AUSGABE.TXT: a symbolic link, not used (error 75)\n"},
        {"symbolic link to the terminal",
            [](const fs::path& directory, const fs::path&) {
                fs::create_symlink("/dev/tty", directory / "AUSGABE.TXT");
            },
            75, "kolla: AUSGABE.TXT: a symbolic link, not used (error 75)\n"},
        {"hard link to a file",
            [](const fs::path& directory, const fs::path& elsewhere) {
                fs::create_hard_link(elsewhere / "own.txt", directory / "Ausgabe.txt");
            },
            75, "kolla: AUSGABE.TXT: a file with more than one name (hard link), not used (error 75)\n"},
    };
    for (const PlantedCase& entry : cases)
        runWithPlanted(entry);
}

TEST(SharedDirectory, BlockDeviceOrAnotherUsersDeviceUnderTheReportsNameIsRefused)
{
    if (!systemTestsAllowed())
        GTEST_SKIP() << "needs KOLLA_SYSTEM_TESTS=1 and the superuser";
    const PlantedCase cases[] = {
        // An unbound loop device: nothing is lost if it were written.
        {"block device",
            [](const fs::path& directory, const fs::path&) {
                ASSERT_EQ(::mknod((directory / "AUSGABE.TXT").c_str(), S_IFBLK | 0600, makedev(7, 7)), 0);
            },
            75, "kolla: AUSGABE.TXT: a block device, not used (error 75)\n"},
        {"character device of another user",
            [](const fs::path& directory, const fs::path&) {
                const fs::path device = directory / "AUSGABE.TXT";
                ASSERT_EQ(::mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
                ASSERT_EQ(::chown(device.c_str(), anotherUser, anotherUser), 0);
            },
            75, "kolla: AUSGABE.TXT: a device of another user, not used (error 75)\n"},
    };
    for (const PlantedCase& entry : cases)
        runWithPlanted(entry);
}

// Through a link to the terminal the report's raw bytes, which the screen
// shows as glyphs, would reach the terminal and act on it: here a line that
// turns on the alternate screen and insert mode.
TEST(SharedDirectory, LinkToTheTerminalIsRefusedAfterTheBannerAndTheTerminalStaysAsItWas)
{
    TemporaryDirectory directory;
    directory.write("a.txt", "\x1b[?1049h\x1b[4h\r\n");
    directory.write("b.txt", "plain\r\n");
    fs::create_symlink("/dev/tty", directory.path() / "AUSGABE.TXT");

    TmuxPane pane(80, 25);
    pane.start(Launch(KOLLA_BINARY, {"a.txt", "b.txt"}, directory.path(), shellLines({"$ kolla a.txt b.txt"})));
    ASSERT_TRUE(pane.waitUntilDone());

    ASSERT_TRUE(pane.programEnd());
    EXPECT_EQ(pane.programEnd()->exitCode, 75);
    EXPECT_EQ(pane.format("#{alternate_on}"), "0");
    EXPECT_EQ(pane.format("#{insert_flag}"), "0");
    // The banner, and no pair after it: the run ended at the report's open,
    // and the line for the error follows once the terminal is given back.
    const std::vector<std::string> screen = pane.screen();
    EXPECT_EQ(screen.at(2).substr(0, 13), "Kollatier 98!");
    EXPECT_EQ(screen.at(9).substr(0, 50), "Ausgabe am Bildschirm und in der Datei AUSGABE.TXT");
    const std::string line = "kolla: AUSGABE.TXT: a symbolic link, not used (error 75)";
    EXPECT_EQ(screen.at(11), line + std::string(80 - line.size(), ' '));
    EXPECT_EQ(screen.at(12), std::string(80, ' '));
}

// A FIFO that someone else made in the directory would hand them the report.
TEST(SharedDirectory, AnotherUsersFifoIsRefusedAndGetsNothing)
{
    if (!systemTestsAllowed())
        GTEST_SKIP() << "needs KOLLA_SYSTEM_TESTS=1 and the superuser";
    TemporaryDirectory directory;
    directory.write("a.txt", "x = 1\r\n");
    directory.write("b.txt", "x = 2\r\n");
    const fs::path fifo = directory.path() / "AUSGABE.TXT";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
    ASSERT_EQ(::chown(fifo.c_str(), anotherUser, anotherUser), 0);
    // Its maker listens, so that an open for writing would succeed.
    const int listener = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(listener, 0);

    const DetachedResult result = runDetached(directory.path(), {"a.txt", "b.txt"});

    EXPECT_EQ(result.exitCode, 75);
    EXPECT_EQ(result.standardError, "kolla: AUSGABE.TXT: a FIFO of another user, not used (error 75)\n");
    char byte = 0;
    EXPECT_EQ(::read(listener, &byte, 1), 0);
    ::close(listener);
}

// In a sticky directory that others write to, as /tmp, anyone may leave a
// file under the report's name and read what the run puts in it; the
// directory's owner, or a directory that is not sticky, is trusted.
TEST(SharedDirectory, AnotherUsersFileIsRefusedOnlyInAStickyDirectoryOfSomeoneElse)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs the superuser to give a file to another user";
    struct StickyCase {
        const char* description;
        fs::perms directoryMode;
        bool directoryOfTheFilesOwner;
        int exitCode;
        std::string errorLine;
    };
    const fs::perms sticky = fs::perms::all | fs::perms::sticky_bit;
    const StickyCase cases[] = {
        {"sticky, others write to it", sticky, false, 75,
            "kolla: AUSGABE.TXT: a file of another user in a sticky directory, not used (error 75)\n"},
        {"sticky, of the file's owner", sticky, true, 0, ""},
        {"not sticky, others write to it", fs::perms::all, false, 0, ""},
    };
    const std::string planted = "planted\r\n";
    for (const StickyCase& entry : cases) {
        SCOPED_TRACE(entry.description);
        TemporaryDirectory directory;
        directory.write("a.txt", "x = 1\r\n");
        directory.write("b.txt", "x = 2\r\n");
        const fs::path report = directory.write("AUSGABE.TXT", planted);
        fs::permissions(report,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::group_write |
                fs::perms::others_read | fs::perms::others_write);
        ASSERT_EQ(::chown(report.c_str(), anotherUser, anotherUser), 0);
        fs::permissions(directory.path(), entry.directoryMode);
        if (entry.directoryOfTheFilesOwner) {
            ASSERT_EQ(::chown(directory.path().c_str(), anotherUser, anotherUser), 0);
        }

        const DetachedResult result = runDetached(directory.path(), {"a.txt", "b.txt"});

        EXPECT_EQ(result.exitCode, entry.exitCode);
        EXPECT_EQ(result.standardError, entry.errorLine);
        EXPECT_EQ(directory.read("AUSGABE.TXT"),
            entry.exitCode == 0 ? " 1  A.TXT: x = 1\r\n 1  B.TXT: x = 2\r\n" : planted);
    }
}

TEST(SharedDirectory, TheNameTypedIsComparedRatherThanADecoyBesideIt)
{
    TemporaryDirectory directory;
    directory.write("a.txt", "mine\r\n");
    directory.write("A.TXT", "decoy\r\n");
    directory.write("b.txt", "theirs\r\n");

    const DetachedResult result = runDetached(directory.path(), {"a.txt", "b.txt"});

    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(directory.read("AUSGABE.TXT"), " 1  A.TXT: mine\r\n 1  B.TXT: theirs\r\n");
}

// Opens the FIFO for writing once a reader has it open, or gives up.
int openWriterOf(const fs::path& fifo)
{
    for (int attempt = 0; attempt < 10'000; ++attempt) {
        const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0) {
            const int flags = ::fcntl(writer, F_GETFL);
            if (flags < 0 || ::fcntl(writer, F_SETFL, flags & ~O_NONBLOCK) < 0) {
                ::close(writer);
                return -1;
            }
            return writer;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return -1;
}

void writeAll(int handle, const std::string& bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t put = ::write(handle, bytes.data() + done, bytes.size() - done);
        ASSERT_GT(put, 0);
        done += static_cast<std::size_t>(put);
    }
}

std::string differingLines(int first, int count, const std::string& text)
{
    std::string lines;
    for (int line = first; line < first + count; ++line)
        lines += text + std::to_string(line) + "\r\n";
    return lines;
}

// The first run reads its first file from a FIFO that the test feeds, so
// that it is still writing its report, with certainty, when the second
// starts; its report must come out as that of a run alone.
TEST(SharedDirectory, SecondRunEndsWith70AndLeavesTheFirstRunsReportWhole)
{
    const std::string firstPart = differingLines(1, 2'000, "first ");
    const std::string secondPart = differingLines(2'001, 2'000, "first ");
    const std::string other = differingLines(1, 4'000, "other ");

    TemporaryDirectory alone;
    alone.write("a.txt", firstPart + secondPart);
    alone.write("b.txt", other);
    ASSERT_EQ(runDetached(alone.path(), {"a.txt", "b.txt"}).exitCode, 0);
    const std::optional<std::string> reportAlone = alone.read("AUSGABE.TXT");
    ASSERT_TRUE(reportAlone.has_value());

    TemporaryDirectory directory;
    const fs::path fifo = directory.path() / "a.txt";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    directory.write("b.txt", other);
    directory.write("c.txt", "c\r\n");
    directory.write("d.txt", "d\r\n");

    BackgroundRun first{directory.path(), {"a.txt", "b.txt"}};
    const int writer = openWriterOf(fifo);
    ASSERT_GE(writer, 0);
    writeAll(writer, firstPart);
    // The first run has its report open and locked once a pair is in it.
    for (int attempt = 0; attempt < 10'000 && directory.read("AUSGABE.TXT").value_or("").empty(); ++attempt)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_FALSE(directory.read("AUSGABE.TXT").value_or("").empty());

    const DetachedResult second = runDetached(directory.path(), {"c.txt", "d.txt"});

    EXPECT_TRUE(second.exited);
    EXPECT_EQ(second.exitCode, 70);
    EXPECT_EQ(second.standardError, "kolla: AUSGABE.TXT: another run or program has locked the file (error 70)\n");
    writeAll(writer, secondPart);
    ::close(writer);
    const std::optional<DetachedResult> firstResult = first.waitFor(std::chrono::seconds(60));
    ASSERT_TRUE(firstResult.has_value());
    EXPECT_EQ(firstResult->exitCode, 0);
    EXPECT_TRUE(directory.read("AUSGABE.TXT") == reportAlone) << "the first run's report differs from a run alone";
}

}  // namespace
}  // namespace kolla::e2e
