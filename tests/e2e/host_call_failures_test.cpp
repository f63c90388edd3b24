// Host calls that fail under the real binary: a report file whose locks the
// kernel refuses in each way it can, standard output or standard error that
// takes nothing, and standard input closed, so that the first file opened
// gets descriptor 0. The kernel itself fails the calls, by a seccomp filter
// that the child installs before it becomes the program.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "e2e/detached_run.h"

namespace kolla::e2e {
namespace {

using namespace std::chrono_literals;

// No run here takes more than a fraction of this; one that does hangs.
constexpr auto runLimit = 30s;
// The child's status when what it was to prepare could not be made here.
constexpr int notPrepared = 126;

const std::string earlierReport = "an earlier report\r\n";
const std::string expectedReport = " 1  A.TXT: x = 1\r\n 1  B.TXT: x = 2\r\n";

// Runs the binary without a controlling terminal, as a batch job would;
// `prepare` runs in the child just before the exec. Nothing when the run
// did not end within the limit: it was killed.
std::optional<DetachedResult> runPrepared(const TemporaryDirectory& directory,
    const std::vector<std::string>& arguments, const std::function<bool()>& prepare)
{
    const TemporaryDirectory capture;
    const std::string outputPath = (capture.path() / "stdout").string();
    const std::string errorPath = (capture.path() / "stderr").string();
    CommandLine command(arguments);
    const pid_t child = ::fork();
    if (child == 0) {
        const auto redirect = [](int descriptor, const char* path, int flags) {
            const int opened = ::open(path, flags, 0600);
            return opened >= 0 && ::dup2(opened, descriptor) == descriptor && ::close(opened) == 0;
        };
        takeDefaultSignals();
        if (::setsid() < 0 || !redirect(0, "/dev/null", O_RDONLY) ||
            !redirect(1, outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC) ||
            !redirect(2, errorPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC) || ::chdir(directory.path().c_str()) != 0 ||
            !prepare())
            ::_exit(notPrepared);
        ::execv(KOLLA_BINARY, command.argv());
        ::_exit(127);
    }
    if (child < 0)
        return std::nullopt;
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + runLimit;
    pid_t ended = 0;
    while ((ended = ::waitpid(child, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(10ms);
    if (ended != child) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        return std::nullopt;
    }
    DetachedResult result;
    result.exited = WIFEXITED(status);
    result.exitCode = result.exited ? WEXITSTATUS(status) : -1;
    result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    result.standardOutput = capture.read("stdout").value_or("");
    result.standardError = capture.read("stderr").value_or("");
    return result;
}

// From now on flock fails with `flockError` and an open-file lock by fcntl
// with `fcntlError` (0: the call works).
bool refuseLocks(int flockError, int fcntlError)
{
#if defined(__x86_64__)
    constexpr __u32 architecture = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
    constexpr __u32 architecture = AUDIT_ARCH_AARCH64;
#endif
#if defined(__x86_64__) || defined(__aarch64__)
    const auto outcome = [](int error) {
        return error == 0 ? SECCOMP_RET_ALLOW : SECCOMP_RET_ERRNO | static_cast<__u32>(error);
    };
    // The command is the second argument; its low half comes first on these
    // little-endian machines.
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, architecture, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_flock, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, outcome(flockError)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_fcntl, 0, 3),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[1])),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, F_OFD_SETLK, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, outcome(fcntlError)),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    const sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
        ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program, 0, 0) == 0;
#else
    static_cast<void>(flockError);
    static_cast<void>(fcntlError);
    return false;
#endif
}

struct LockRefusal {
    const char* name;
    int flockError;
    int fcntlError;
    // 0: the run goes on without a lock.
    int exitCode;
};

// A file system without locks (or a kernel without open-file locks) is used
// unlocked; a lock held elsewhere ends the run with 70; any other failure
// of the call ends it with the code of its error. Only a run that goes on
// touches the report file. One refusal of each kind, to show that the
// kernel fails the calls as the fake file calls of the unit table do
// (tests/integration/linux/host_files_linux_failures_test.cpp), which hold
// every refusal on every architecture.
TEST(HostCallFailures, LockRefusedByTheKernelEndsTheRunByItsKind)
{
    const LockRefusal cases[] = {
        {"flock ENOLCK", ENOLCK, 0, 0},
        {"fcntl EINVAL", 0, EINVAL, 0},
        {"flock EWOULDBLOCK", EWOULDBLOCK, 0, 70},
        {"fcntl EACCES", 0, EACCES, 70},
        {"fcntl EIO", 0, EIO, 72},
    };
    for (const LockRefusal& refusal : cases) {
        SCOPED_TRACE(refusal.name);
        TemporaryDirectory directory;
        directory.write("a.txt", "x = 1\r\n");
        directory.write("b.txt", "x = 2\r\n");
        directory.write("AUSGABE.TXT", earlierReport);

        const std::optional<DetachedResult> result = runPrepared(directory, {"a.txt", "b.txt"},
            [&refusal] { return refuseLocks(refusal.flockError, refusal.fcntlError); });

        ASSERT_TRUE(result.has_value()) << "the run did not end";
        if (result->exitCode == notPrepared)
            GTEST_SKIP() << "no seccomp filter can be installed here";
        EXPECT_TRUE(result->exited);
        EXPECT_EQ(result->exitCode, refusal.exitCode) << result->standardError;
        if (refusal.exitCode == 0) {
            EXPECT_EQ(result->standardError, "");
            EXPECT_EQ(directory.read("AUSGABE.TXT"), expectedReport);
        } else {
            EXPECT_TRUE(result->standardError.starts_with("kolla: AUSGABE.TXT: ")) << result->standardError;
            EXPECT_TRUE(result->standardError.ends_with(" (error " + std::to_string(refusal.exitCode) + ")\n"))
                << result->standardError;
            EXPECT_EQ(directory.read("AUSGABE.TXT"), earlierReport);
        }
    }
}

// Points each descriptor at /dev/full, where every write fails with ENOSPC.
std::function<bool()> onFullDevice(const std::vector<int>& descriptors)
{
    return [descriptors] {
        for (const int descriptor : descriptors) {
            const int full = ::open("/dev/full", O_WRONLY);
            if (full < 0 || ::dup2(full, descriptor) != descriptor || ::close(full) != 0)
                return false;
        }
        return true;
    };
}

// A write to standard output or standard error that fails ends the attempt
// at once: the answer to --version ends with 57 and its reason on standard
// error, a failed run keeps its own code, and none of them waits.
TEST(HostCallFailures, StandardStreamsThatTakeNothingEndTheRunWithoutWaiting)
{
    TemporaryDirectory directory;
    directory.write("b.txt", "x = 2\r\n");
    {
        const std::optional<DetachedResult> result = runPrepared(directory, {"--version"}, onFullDevice({1}));
        ASSERT_TRUE(result.has_value()) << "the run did not end";
        EXPECT_EQ(result->exitCode, 57);
        EXPECT_EQ(result->standardError, "kolla: standard output: device I/O error (error 57)\n");
    }
    {
        const std::optional<DetachedResult> result = runPrepared(directory, {"--version"}, onFullDevice({1, 2}));
        ASSERT_TRUE(result.has_value()) << "the run did not end";
        EXPECT_EQ(result->exitCode, 57);
    }
    {
        const std::optional<DetachedResult> result = runPrepared(directory, {"nope.txt", "b.txt"}, onFullDevice({2}));
        ASSERT_TRUE(result.has_value()) << "the run did not end";
        EXPECT_EQ(result->exitCode, 53);
    }
    EXPECT_FALSE(directory.read("AUSGABE.TXT").has_value());
}

// With standard input closed the first input file is opened on descriptor
// 0, and the run is the same as any other.
TEST(HostCallFailures, FileOpenedOnDescriptorZeroIsReadLikeAnyOther)
{
    TemporaryDirectory directory;
    directory.write("a.txt", "x = 1\r\n");
    directory.write("b.txt", "x = 2\r\n");

    const std::optional<DetachedResult> result =
        runPrepared(directory, {"a.txt", "b.txt"}, [] { return ::close(0) == 0; });

    ASSERT_TRUE(result.has_value()) << "the run did not end";
    EXPECT_EQ(result->exitCode, 0) << result->standardError;
    EXPECT_EQ(result->standardError, "");
    EXPECT_EQ(directory.read("AUSGABE.TXT"), expectedReport);
}

}  // namespace
}  // namespace kolla::e2e
