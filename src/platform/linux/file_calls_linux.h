#pragma once

#include <dirent.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>

namespace kolla::platform {

// The system calls of the file host, each as the call it is named for does
// it with the flags given here, so that tests can put a fake in their place
// and make any of them fail as the kernel would. Each sets errno as that
// call does. None is made from a signal handler: an implementation need not
// be async-signal-safe.
class FileCalls {
public:
    // open(path, flags | O_CLOEXEC | O_NOCTTY, mode): no program started
    // later inherits the descriptor, and no terminal becomes the
    // controlling one.
    virtual int open(const char* path, int flags, mode_t mode) noexcept = 0;
    virtual int close(int descriptor) noexcept = 0;
    virtual ssize_t read(int descriptor, char* bytes, std::size_t size) noexcept = 0;
    virtual ssize_t write(int descriptor, const char* bytes, std::size_t size) noexcept = 0;
    // lseek with SEEK_SET, and with SEEK_CUR at offset 0 for the offset of
    // now.
    virtual off_t seekTo(int descriptor, off_t offset) noexcept = 0;
    virtual off_t currentOffset(int descriptor) noexcept = 0;
    // poll for input without waiting: above 0 when some is there.
    virtual int pollInput(int descriptor) noexcept = 0;
    virtual int ftruncate(int descriptor, off_t length) noexcept = 0;
    virtual int fstat(int descriptor, struct stat& status) noexcept = 0;
    virtual int stat(const char* path, struct stat& status) noexcept = 0;
    virtual int lstat(const char* path, struct stat& status) noexcept = 0;
    // flock with LOCK_EX | LOCK_NB.
    virtual int flockExclusive(int descriptor) noexcept = 0;
    // fcntl F_OFD_SETLK: a write lock of the open file over all of the file,
    // however far it grows.
    virtual int lockOpenFileWholly(int descriptor) noexcept = 0;
    // fcntl F_GETFL, then F_SETFL with the same flags but O_NONBLOCK.
    virtual int clearNonBlocking(int descriptor) noexcept = 0;
    virtual DIR* opendir(const char* path) noexcept = 0;
    // readdir: null with errno unchanged at the end.
    virtual const dirent* readdir(DIR* stream) noexcept = 0;
    virtual int closedir(DIR* stream) noexcept = 0;

protected:
    ~FileCalls() = default;
};

// The calls of the running system.
FileCalls& systemFileCalls();

}  // namespace kolla::platform
