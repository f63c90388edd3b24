// A report file that another program has locked, by whichever kind of lock
// it takes, is left alone: the run ends with 70 and the file keeps its bytes.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "e2e/detached_run.h"

namespace kolla::e2e {
namespace {

// The test runs the program twice on one directory: first while a forked child holds a lock on the
// report file, then after the child has gone. LockHolder's constructor returns only once the child
// has the lock or has failed, and holding() tells which. The holder's inner block sets the lock's
// lifetime: its destructor ends the child and waits for it, so the second run meets no lock.
const std::string othersBytes = "another program's file\r\n";

enum class Lock { recordWriteLock, openFileWriteLock, recordReadLockOnOneByte, flockLock };

struct LockCase {
    // Becomes part of the test's name, so it may hold only letters, digits and underscores.
    const char* description;
    Lock lock;
};

// A child process that holds a lock on a file until the object goes.
class LockHolder {
public:
    LockHolder(const std::string& path, Lock lock)
    {
        int ready[2];
        int release[2];
        if (::pipe(ready) != 0 || ::pipe(release) != 0)
            return;
        child_ = ::fork();
        // The child must drop its own copy of the release pipe's write end, or its read below
        // would never see end of file.
        if (child_ == 0) {
            ::close(ready[0]);
            ::close(release[1]);
            const int handle = ::open(path.c_str(), O_RDWR);
            if (handle < 0 || !take(handle, lock))
                ::_exit(1);
            const char held = 'h';
            if (::write(ready[1], &held, 1) != 1)
                ::_exit(1);
            char ignored = 0;
            // Blocks until the parent closes its end; a signal only restarts the read, so the lock
            // is not dropped early.
            while (::read(release[0], &ignored, 1) < 0 && errno == EINTR) {}
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(release[0]);
        release_ = release[1];
        char held = 0;
        // With the parent's write end closed, a child that exits without the lock makes this read
        // return 0 instead of blocking.
        holding_ = child_ > 0 && ::read(ready[0], &held, 1) == 1;
        ::close(ready[0]);
    }
    ~LockHolder()
    {
        // Ends the child's read; waiting for its exit then ensures the lock is released before the
        // destructor returns.
        if (release_ >= 0)
            ::close(release_);
        if (child_ > 0)
            ::waitpid(child_, nullptr, 0);
    }
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;

    bool holding() const { return holding_; }

private:
    static bool take(int handle, Lock lock)
    {
        if (lock == Lock::flockLock)
            return ::flock(handle, LOCK_EX | LOCK_NB) == 0;
        // Zeroed because F_OFD_SETLK demands an l_pid of 0.
        struct flock region {};
        region.l_whence = SEEK_SET;
        region.l_type = lock == Lock::recordReadLockOnOneByte ? F_RDLCK : F_WRLCK;
        // A length of 0 reaches to the end of the file however far it grows; the read lock covers
        // byte 0 alone.
        region.l_len = lock == Lock::recordReadLockOnOneByte ? 1 : 0;
        return ::fcntl(handle, lock == Lock::openFileWriteLock ? F_OFD_SETLK : F_SETLK, &region) == 0;
    }

    pid_t child_ = -1;
    int release_ = -1;
    bool holding_ = false;
};

class ReportLockTest : public ::testing::TestWithParam<LockCase> {};

TEST_P(ReportLockTest, AReportFileLockedByAnotherProgramEndsTheRunWith70AndKeepsItsBytes)
{
    TemporaryDirectory directory;
    directory.write("a.txt", "x = 1\r\n");
    directory.write("b.txt", "x = 2\r\n");
    const std::string report = directory.write("AUSGABE.TXT", othersBytes).string();
    {
        const LockHolder holder{report, GetParam().lock};
        ASSERT_TRUE(holder.holding());

        const DetachedResult locked = runDetached(directory.path(), {"a.txt", "b.txt"});

        EXPECT_TRUE(locked.exited);
        EXPECT_EQ(locked.exitCode, 70);
        EXPECT_TRUE(locked.standardError.starts_with("kolla: AUSGABE.TXT: ")) << locked.standardError;
        EXPECT_TRUE(locked.standardError.ends_with(" (error 70)\n")) << locked.standardError;
        EXPECT_EQ(directory.read("AUSGABE.TXT"), othersBytes);
    }
    // The lock alone kept the run out.
    const DetachedResult free = runDetached(directory.path(), {"a.txt", "b.txt"});
    EXPECT_EQ(free.exitCode, 0);
    EXPECT_NE(directory.read("AUSGABE.TXT"), othersBytes);
}

INSTANTIATE_TEST_SUITE_P(Locks, ReportLockTest,
    ::testing::Values(LockCase{"recordWriteLock", Lock::recordWriteLock},
        LockCase{"openFileWriteLock", Lock::openFileWriteLock},
        LockCase{"recordReadLockOnOneByte", Lock::recordReadLockOnOneByte}, LockCase{"flockLock", Lock::flockLock}),
    [](const auto& info) { return std::string{info.param.description}; });

}  // namespace
}  // namespace kolla::e2e
