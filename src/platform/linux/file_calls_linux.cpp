/*
 * Passes file operations straight to the system and adds only fixed flags and arguments. Results
 * and errno come back untouched, and an interrupted call is not repeated here: LinuxFile and
 * LinuxHostFiles decide that and turn errno into their own errors. The class keeps no state, so
 * one shared object serves every caller.
 */
#include "platform/linux/file_calls_linux.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <unistd.h>

namespace kolla::platform {

namespace {

class SystemFileCalls final : public FileCalls {
public:
    int open(const char* path, int flags, mode_t mode) noexcept override
    {
        return ::open(path, flags | O_CLOEXEC | O_NOCTTY, mode);
    }
    int close(int descriptor) noexcept override { return ::close(descriptor); }
    ssize_t read(int descriptor, char* bytes, std::size_t size) noexcept override
    {
        return ::read(descriptor, bytes, size);
    }
    ssize_t write(int descriptor, const char* bytes, std::size_t size) noexcept override
    {
        return ::write(descriptor, bytes, size);
    }
    off_t seekTo(int descriptor, off_t offset) noexcept override { return ::lseek(descriptor, offset, SEEK_SET); }
    off_t currentOffset(int descriptor) noexcept override { return ::lseek(descriptor, 0, SEEK_CUR); }
    int pollInput(int descriptor) noexcept override
    {
        pollfd ready{descriptor, POLLIN, 0};
        // The zero timeout makes poll return at once. A hang-up or an error also counts as ready,
        // so 1 can come back with no bytes to read.
        return ::poll(&ready, 1, 0);
    }
    int ftruncate(int descriptor, off_t length) noexcept override { return ::ftruncate(descriptor, length); }
    int fstat(int descriptor, struct stat& status) noexcept override { return ::fstat(descriptor, &status); }
    int stat(const char* path, struct stat& status) noexcept override { return ::stat(path, &status); }
    int lstat(const char* path, struct stat& status) noexcept override { return ::lstat(path, &status); }
    int flockExclusive(int descriptor) noexcept override { return ::flock(descriptor, LOCK_EX | LOCK_NB); }
    int lockOpenFileWholly(int descriptor) noexcept override
    {
        // The braces also zero l_pid, which the kernel demands for open-file locks: any other
        // value fails with EINVAL.
        struct flock wholeFile {};
        wholeFile.l_type = F_WRLCK;
        wholeFile.l_whence = SEEK_SET;
        // A length of zero reaches past any end the file may come to have.
        wholeFile.l_start = 0;
        wholeFile.l_len = 0;
        return ::fcntl(descriptor, F_OFD_SETLK, &wholeFile);
    }
    int clearNonBlocking(int descriptor) noexcept override
    {
        const int status = ::fcntl(descriptor, F_GETFL);
        if (status < 0)
            return status;
        // F_SETFL replaces the whole set of status flags, so the ones just read go back in;
        // otherwise O_APPEND, for example, would be lost.
        return ::fcntl(descriptor, F_SETFL, status & ~O_NONBLOCK);
    }
    DIR* opendir(const char* path) noexcept override { return ::opendir(path); }
    // The entry is valid only until the next readdir or closedir on this stream.
    const dirent* readdir(DIR* stream) noexcept override { return ::readdir(stream); }
    int closedir(DIR* stream) noexcept override { return ::closedir(stream); }
};

}  // namespace

FileCalls& systemFileCalls()
{
    // Built on the first call, which the language makes safe between threads.
    static SystemFileCalls calls;
    return calls;
}

}  // namespace kolla::platform
