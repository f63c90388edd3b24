// Signal dispositions the program inherits or sets for itself, checked on
// the real binary run as a batch job: a signal the parent ignores stays
// ignored, and the file-size limit is a full disk, not a killing signal.

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "e2e/detached_run.h"
#include "support/bytes.h"
#include "support/file_bytes.h"

namespace kolla::e2e {
namespace {

using namespace std::chrono_literals;

// Starts the binary in the directory after setup ran in the child, as a
// parent shell would have prepared it; its standard error goes into the
// file `errorPath`. Not the suite's own: a log file that has grown past a
// file-size limit set in `setup` would make the program's last line fail.
pid_t start(const std::filesystem::path& directory, const std::vector<std::string>& arguments,
    const std::string& errorPath, const std::function<void()>& setup)
{
    CommandLine command(arguments);
    const pid_t child = ::fork();
    if (child == 0) {
        ::setsid();
        takeDefaultSignals();
        const int nothing = ::open("/dev/null", O_RDWR);
        const int errors = ::open(errorPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (nothing < 0 || errors < 0 || ::dup2(nothing, 0) < 0 || ::dup2(nothing, 1) < 0 || ::dup2(errors, 2) < 0)
            ::_exit(126);
        ::close(nothing);
        ::close(errors);
        if (::chdir(directory.c_str()) != 0)
            ::_exit(127);
        setup();
        ::execv(KOLLA_BINARY, command.argv());
        ::_exit(127);
    }
    return child;
}

int waitForStatus(pid_t child)
{
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    return status;
}

TEST(SignalDispositions, FileSizeLimitEndsTheRunAsAFullDisk)
{
    TemporaryDirectory directory;
    std::string first;
    std::string second;
    for (int line = 0; line < 2000; ++line) {
        first += "left " + std::to_string(line) + "\r\n";
        second += "right " + std::to_string(line) + "\r\n";
    }
    directory.write("a.txt", first);
    directory.write("b.txt", second);
    const DetachedResult full = runDetached(directory.path(), {"a.txt", "b.txt"});
    ASSERT_EQ(full.exitCode, 0);
    const std::string report = directory.read("AUSGABE.TXT").value();
    constexpr rlim_t limit = 4096;
    ASSERT_GT(report.size(), limit);

    const TemporaryDirectory capture;
    const std::string errorPath = (capture.path() / "stderr").string();
    const pid_t child = start(directory.path(), {"a.txt", "b.txt"}, errorPath, [] {
        const rlimit fileSize{limit, limit};
        ::setrlimit(RLIMIT_FSIZE, &fileSize);
    });
    const int status = waitForStatus(child);

    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 61);
    EXPECT_EQ(testing::fileBytes(errorPath), "kolla: disk full (error 61)\n");
    const std::string cut = directory.read("AUSGABE.TXT").value();
    EXPECT_EQ(cut.size(), limit);
    EXPECT_EQ(testing::Bytes{cut}, testing::Bytes{report.substr(0, cut.size())});
}

TEST(SignalDispositions, HangupIgnoredByTheParentStaysIgnored)
{
    TemporaryDirectory directory;
    directory.write("b.txt", "x = 2\r\n");
    const std::string fifo = (directory.path() / "a.txt").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

    // Should the program end by the hangup, the write below must fail, not
    // kill the test.
    ::signal(SIGPIPE, SIG_IGN);
    const TemporaryDirectory capture;
    const std::string errorPath = (capture.path() / "stderr").string();
    const pid_t child = start(directory.path(), {"a.txt", "b.txt"}, errorPath, [] { ::signal(SIGHUP, SIG_IGN); });
    int writer = -1;
    for (int attempt = 0; attempt < 2000 && writer < 0; ++attempt) {
        writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (writer < 0)
            std::this_thread::sleep_for(5ms);
    }
    ASSERT_GE(writer, 0) << "the program never opened its first file";
    ASSERT_EQ(::kill(child, SIGHUP), 0);
    std::this_thread::sleep_for(100ms);
    const std::string line = "x = 1\r\n";
    ASSERT_EQ(::write(writer, line.data(), line.size()), static_cast<ssize_t>(line.size()));
    ::close(writer);
    const int status = waitForStatus(child);

    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(testing::fileBytes(errorPath), "");
    EXPECT_EQ(directory.read("AUSGABE.TXT"), " 1  A.TXT: x = 1\r\n 1  B.TXT: x = 2\r\n");
}

}  // namespace
}  // namespace kolla::e2e
