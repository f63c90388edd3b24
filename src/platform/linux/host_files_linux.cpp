#include "platform/linux/host_files_linux.h"

#include <cerrno>
#include <cstdint>
#include <limits>
#include <optional>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/posix/host_errors_posix.h"
#include "platform/posix/retry_interrupted_posix.h"

namespace kolla::platform {

// The build asks for 64-bit file offsets on every target; without them a
// 32-bit build loses large files and directories with large offsets.
static_assert(sizeof(off_t) == 8, "off_t must have 64 bits: build with _FILE_OFFSET_BITS=64");

namespace {

std::unexpected<SystemError> failure(std::string_view call, Transfer transfer, int errorNumber)
{
    return std::unexpected(posixError(call, transfer, errorNumber));
}

// An open that follows no link fails with ELOOP when the last component is
// a link, and when the directories on the way loop. Only the loop fails the
// name's own status the same way: a link replaced or removed since the open
// was a link all the same.
bool lastComponentWasLink(FileCalls& calls, const std::string& path)
{
    struct stat status {};
    return calls.lstat(path.c_str(), status) == 0 || errno != ELOOP;
}

bool directoryOfPathMissing(FileCalls& calls, const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    const std::string directory = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    struct stat status {};
    return calls.stat(directory.c_str(), status) != 0 && (errno == ENOENT || errno == ENOTDIR);
}

// A full disk, a full quota and a file at its size limit all leave the
// bytes that fit: the write reports them as a short count.
bool isOutOfSpace(int errorNumber)
{
    return errorNumber == ENOSPC || errorNumber == EDQUOT || errorNumber == EFBIG;
}

// A file system without locks: the file is used unlocked, as nothing else
// could lock it there either.
bool isWithoutLocks(int errorNumber)
{
    return errorNumber == ENOLCK || errorNumber == EOPNOTSUPP || errorNumber == ENOSYS;
}

FileType typeOf(mode_t mode)
{
    if (S_ISREG(mode))
        return FileType::regularFile;
    if (S_ISDIR(mode))
        return FileType::directory;
    if (S_ISBLK(mode))
        return FileType::blockDevice;
    if (S_ISCHR(mode))
        return FileType::characterDevice;
    if (S_ISFIFO(mode))
        return FileType::fifo;
    return FileType::other;
}

FileStatus statusFrom(const struct stat& status)
{
    FileStatus result;
    result.type = typeOf(status.st_mode);
    result.volume = status.st_dev;
    result.index = status.st_ino;
    result.linkCount = status.st_nlink;
    result.ownedByUserOrAdministrator = status.st_uid == ::geteuid() || status.st_uid == 0;
    return result;
}

// A descriptor of the file layer. A terminal put in raw mode is restored
// before the descriptor is closed.
class LinuxFile final : public NativeFile {
public:
    LinuxFile(int descriptor, const struct stat& status, TerminalSession& session, FileCalls& calls)
        : descriptor_(descriptor), regularFile_(S_ISREG(status.st_mode)), session_(session), calls_(calls)
    {
        if (S_ISCHR(status.st_mode))
            kind_ = HandleKind::characterDevice;
        else if (S_ISREG(status.st_mode) || S_ISBLK(status.st_mode))
            kind_ = HandleKind::disk;
        else
            kind_ = HandleKind::stream;
    }
    ~LinuxFile() override
    {
        if (descriptor_ >= 0)
            static_cast<void>(close());
    }
    LinuxFile(const LinuxFile&) = delete;
    LinuxFile& operator=(const LinuxFile&) = delete;

    HandleKind kind() const override { return kind_; }

    HostResult<std::size_t> readSome(std::span<char> into) override
    {
        const ssize_t got = retryInterrupted([&] { return calls_.read(descriptor_, into.data(), into.size()); });
        if (got < 0)
            return failure("read", Transfer::reading, errno);
        return static_cast<std::size_t>(got);
    }

    HostResult<std::size_t> writeSome(std::string_view bytes) override
    {
        const ssize_t put = retryInterrupted([&] { return calls_.write(descriptor_, bytes.data(), bytes.size()); });
        if (put < 0) {
            if (isOutOfSpace(errno))
                return 0;
            return failure("write", Transfer::writing, errno);
        }
        return static_cast<std::size_t>(put);
    }

    HostResult<void> seekTo(std::uint64_t position) override
    {
        if (position > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max()))
            return failure("lseek", Transfer::reading, EINVAL);
        if (calls_.seekTo(descriptor_, static_cast<off_t>(position)) < 0)
            return failure("lseek", Transfer::reading, errno);
        return {};
    }

    HostResult<bool> inputReady() override
    {
        const int count = retryInterrupted([&] { return calls_.pollInput(descriptor_); });
        if (count < 0)
            return failure("poll", Transfer::reading, errno);
        return count > 0;
    }

    HostResult<FileStatus> status() override
    {
        struct stat status {};
        if (calls_.fstat(descriptor_, status) != 0)
            return failure("fstat", Transfer::reading, errno);
        return statusFrom(status);
    }

    // Two locks, as other programs take one or the other: flock, and a
    // write lock over the whole file by fcntl, which file servers for
    // Windows clients, wine and NFS clients take. Both belong to this open
    // file, not to the process, so no other descriptor of the same file
    // that the process closes can drop them, and the kernel drops them when
    // the process ends however it ends.
    HostResult<void> lockExclusively() override
    {
        if (retryInterrupted([&] { return calls_.flockExclusive(descriptor_); }) != 0) {
            const int errorNumber = errno;
            if (errorNumber == EWOULDBLOCK)
                return std::unexpected(SystemError{"flock", errorNumber, dos::lockViolation});
            if (!isWithoutLocks(errorNumber))
                return failure("flock", Transfer::writing, errorNumber);
        }
        if (retryInterrupted([&] { return calls_.lockOpenFileWholly(descriptor_); }) != 0) {
            const int errorNumber = errno;
            if (errorNumber == EAGAIN || errorNumber == EACCES)
                return std::unexpected(SystemError{"fcntl", errorNumber, dos::lockViolation});
            // EINVAL: a kernel older than open-file locks.
            if (!isWithoutLocks(errorNumber) && errorNumber != EINVAL)
                return failure("fcntl", Transfer::writing, errorNumber);
        }
        return {};
    }

    HostResult<void> setRawMode() override
    {
        if (auto raw = session_.setRawInput(descriptor_); !raw)
            return raw;
        rawInput_ = true;
        return {};
    }

    HostResult<void> setEndOfFile() override
    {
        if (!regularFile_)
            return {};
        const off_t here = calls_.currentOffset(descriptor_);
        if (here < 0)
            return failure("lseek", Transfer::writing, errno);
        if (retryInterrupted([&] { return calls_.ftruncate(descriptor_, here); }) != 0)
            return failure("ftruncate", Transfer::writing, errno);
        return {};
    }

    HostResult<void> close() override
    {
        std::optional<SystemError> failed;
        if (rawInput_) {
            if (const auto restored = session_.restoreRawInput(descriptor_); !restored)
                failed = restored.error();
            rawInput_ = false;
        }
        const int descriptor = std::exchange(descriptor_, -1);
        // The descriptor is gone even when close reports an interruption.
        if (calls_.close(descriptor) != 0 && errno != EINTR)
            failed = posixError("close", Transfer::writing, errno);
        if (failed)
            return std::unexpected(*failed);
        return {};
    }

private:
    int descriptor_;
    HandleKind kind_ = HandleKind::disk;
    bool regularFile_;
    bool rawInput_ = false;
    TerminalSession& session_;
    FileCalls& calls_;
};

}  // namespace

LinuxHostFiles::LinuxHostFiles(TerminalSession& session, FileCalls& calls)
    : HostFileLayer(ErrorNumbers{.invalidHandle = EBADF, .illegalSeek = ESPIPE}), session_(session), calls_(calls)
{
}

HostResult<void> LinuxHostFiles::forEachEntry(const std::string& directory,
    const std::function<void(std::string_view)>& visit)
{
    const auto closeStream = [this](DIR* opened) { calls_.closedir(opened); };
    const std::unique_ptr<DIR, decltype(closeStream)> stream{calls_.opendir(directory.c_str()), closeStream};
    if (!stream)
        return failure("opendir", Transfer::reading, errno);
    for (;;) {
        errno = 0;
        const dirent* entry = calls_.readdir(stream.get());
        if (entry == nullptr) {
            if (errno != 0)
                return failure("readdir", Transfer::reading, errno);
            return {};
        }
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..")
            visit(name);
    }
}

HostResult<FileStatus> LinuxHostFiles::statusOfName(const std::string& path)
{
    struct stat status {};
    if (calls_.lstat(path.c_str(), status) != 0)
        return failure("lstat", Transfer::reading, errno);
    // "." after the slash: a link to the directory is followed.
    const std::size_t slash = path.find_last_of('/');
    const std::string directory = slash == std::string::npos ? "." : path.substr(0, slash + 1) + ".";
    struct stat holder {};
    if (calls_.stat(directory.c_str(), holder) != 0)
        return failure("stat", Transfer::reading, errno);
    FileStatus result = statusFrom(status);
    result.inSharedStickyDirectory = (holder.st_mode & S_ISVTX) != 0 && (holder.st_mode & (S_IWGRP | S_IWOTH)) != 0;
    result.ownedByUserOrDirectoryOwner = status.st_uid == ::geteuid() || status.st_uid == holder.st_uid;
    return result;
}

HostResult<std::unique_ptr<NativeFile>> LinuxHostFiles::openNative(const std::string& path, OpenMode mode)
{
    const bool reading = mode == OpenMode::reading;
    const Transfer transfer = reading ? Transfer::reading : Transfer::writing;
    // O_EXCL never follows a symbolic link: a dangling one fails with EEXIST
    // instead of creating its target elsewhere.
    const int modeFlags = reading  ? O_RDONLY
        : mode == OpenMode::output ? O_WRONLY | O_NOFOLLOW
                                   : O_WRONLY | O_CREAT | O_EXCL;
    const std::string_view call = mode == OpenMode::createNew ? "create" : "open";

    // A new file gets the permissions that the umask leaves of rw-rw-rw-.
    constexpr mode_t newFileMode = 0666;
    // Opening a FIFO for writing waits until something reads it, for ever if
    // nothing does. Without waiting the open fails with ENXIO instead, which
    // speaks DOS error 20, "unknown unit": the run ends with 68, "device
    // unavailable", the nearest of its errors to a pipe that nobody reads.
    // Reading opens still wait for their writer, as any reader does.
    const int waitFlag = reading ? 0 : O_NONBLOCK;
    const int descriptor =
        retryInterrupted([&] { return calls_.open(path.c_str(), modeFlags | waitFlag, newFileMode); });
    if (descriptor < 0) {
        const int errorNumber = errno;
        if (errorNumber == ENOENT && directoryOfPathMissing(calls_, path))
            return std::unexpected(pathNotFound(call, errorNumber));
        // An open moves no data: a disk without room for the new file refuses
        // it as DOS refused a full directory, with "access denied".
        SystemError refused = posixError(call, Transfer::reading, errorNumber);
        if (mode == OpenMode::output && errorNumber == ELOOP && lastComponentWasLink(calls_, path)) {
            refused.dosError = dos::accessDenied;
            refused.symbolicLink = true;
        }
        return std::unexpected(refused);
    }
    // Writes wait as usual from here on: one that could not wait would end
    // short on a full pipe and pass for a full disk.
    if (waitFlag != 0) {
        if (calls_.clearNonBlocking(descriptor) < 0) {
            const int errorNumber = errno;
            calls_.close(descriptor);
            return failure("fcntl", transfer, errorNumber);
        }
    }

    struct stat status {};
    if (calls_.fstat(descriptor, status) != 0) {
        const int errorNumber = errno;
        calls_.close(descriptor);
        return failure("fstat", transfer, errorNumber);
    }
    if (S_ISDIR(status.st_mode)) {
        // A directory opened for reading is refused, as it is for writing.
        calls_.close(descriptor);
        return failure(call, transfer, EISDIR);
    }
    try {
        return std::make_unique<LinuxFile>(descriptor, status, session_, calls_);
    } catch (...) {
        calls_.close(descriptor);
        throw;
    }
}

}  // namespace kolla::platform
