/*
 * Hands file calls on to the real system, except those a test has told to fail. Each call first
 * runs the test's hook, then counts itself and looks for a failure under its own name, and only
 * then goes to the system. A failure holds for as long as its entry stays in failures. The names
 * are those of the methods here, such as "seekTo".
 */
#include "fakes/linux/fake_file_calls.h"

#include <cerrno>

namespace kolla::testing {

namespace {

platform::FileCalls& system()
{
    return platform::systemFileCalls();
}

}  // namespace

// Counts the call whether it fails or not, and leaves the chosen error in errno, where the caller
// of a failed system call looks for it.
bool FakeFileCalls::fails(const char* call) noexcept
{
    ++calls[call];
    const auto failure = failures.find(call);
    if (failure == failures.end())
        return false;
    errno = failure->second;
    return true;
}

// Runs before the failure is looked up, so the hook can still set or lift one for this very call.
// Calls without a path pass an empty one. An exception from the hook would end the program, as
// these methods are noexcept.
void FakeFileCalls::before(const char* call, const char* path) noexcept
{
    if (beforeCall)
        beforeCall(call, path);
}

int FakeFileCalls::open(const char* path, int flags, mode_t mode) noexcept
{
    before("open", path);
    // A failing open never reaches the system, so no descriptor is left behind.
    return fails("open") ? -1 : system().open(path, flags, mode);
}

int FakeFileCalls::close(int descriptor) noexcept
{
    before("close", "");
    // The descriptor goes even when the call fails, as with the kernel's.
    if (fails("close")) {
        // The real close may change errno, so the chosen error is kept and put back.
        const int errorNumber = errno;
        system().close(descriptor);
        errno = errorNumber;
        return -1;
    }
    return system().close(descriptor);
}

ssize_t FakeFileCalls::read(int descriptor, char* bytes, std::size_t size) noexcept
{
    before("read", "");
    // On a failure no bytes are taken and the descriptor's offset stays where it was.
    return fails("read") ? -1 : system().read(descriptor, bytes, size);
}

ssize_t FakeFileCalls::write(int descriptor, const char* bytes, std::size_t size) noexcept
{
    before("write", "");
    return fails("write") ? -1 : system().write(descriptor, bytes, size);
}

off_t FakeFileCalls::seekTo(int descriptor, off_t offset) noexcept
{
    before("seekTo", "");
    return fails("seekTo") ? -1 : system().seekTo(descriptor, offset);
}

off_t FakeFileCalls::currentOffset(int descriptor) noexcept
{
    before("currentOffset", "");
    return fails("currentOffset") ? -1 : system().currentOffset(descriptor);
}

int FakeFileCalls::pollInput(int descriptor) noexcept
{
    before("pollInput", "");
    return fails("pollInput") ? -1 : system().pollInput(descriptor);
}

int FakeFileCalls::ftruncate(int descriptor, off_t length) noexcept
{
    before("ftruncate", "");
    return fails("ftruncate") ? -1 : system().ftruncate(descriptor, length);
}

int FakeFileCalls::fstat(int descriptor, struct stat& status) noexcept
{
    before("fstat", "");
    return fails("fstat") ? -1 : system().fstat(descriptor, status);
}

int FakeFileCalls::stat(const char* path, struct stat& status) noexcept
{
    before("stat", path);
    return fails("stat") ? -1 : system().stat(path, status);
}

int FakeFileCalls::lstat(const char* path, struct stat& status) noexcept
{
    before("lstat", path);
    return fails("lstat") ? -1 : system().lstat(path, status);
}

int FakeFileCalls::flockExclusive(int descriptor) noexcept
{
    before("flockExclusive", "");
    return fails("flockExclusive") ? -1 : system().flockExclusive(descriptor);
}

int FakeFileCalls::lockOpenFileWholly(int descriptor) noexcept
{
    before("lockOpenFileWholly", "");
    return fails("lockOpenFileWholly") ? -1 : system().lockOpenFileWholly(descriptor);
}

int FakeFileCalls::clearNonBlocking(int descriptor) noexcept
{
    before("clearNonBlocking", "");
    return fails("clearNonBlocking") ? -1 : system().clearNonBlocking(descriptor);
}

DIR* FakeFileCalls::opendir(const char* path) noexcept
{
    before("opendir", path);
    return fails("opendir") ? nullptr : system().opendir(path);
}

const dirent* FakeFileCalls::readdir(DIR* stream) noexcept
{
    before("readdir", "");
    // A null result also marks the end of the directory, so the errno set by fails is all that
    // tells the two apart.
    return fails("readdir") ? nullptr : system().readdir(stream);
}

int FakeFileCalls::closedir(DIR* stream) noexcept
{
    before("closedir", "");
    // The stream is closed even on a failure, or it would leak with its descriptor; errno is kept
    // over the real call as in close.
    if (fails("closedir")) {
        const int errorNumber = errno;
        system().closedir(stream);
        errno = errorNumber;
        return -1;
    }
    return system().closedir(stream);
}

}  // namespace kolla::testing
