#include "platform/linux/host_files_linux.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <limits>
#include <optional>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/host_errors.h"
#include "platform/linux/retry_interrupted_linux.h"

namespace kolla::platform {

namespace {

enum class Kind { disk, stream, characterDevice };

std::unexpected<SystemError> failure(std::string_view call, Transfer transfer, int errorNumber)
{
    return std::unexpected(hostError(call, transfer, errorNumber));
}

bool isSymbolicLink(const std::string& path)
{
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode);
}

bool directoryOfPathMissing(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    const std::string directory = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    struct stat status {};
    return ::stat(directory.c_str(), &status) != 0 && (errno == ENOENT || errno == ENOTDIR);
}

// A full disk, a full quota and a file at its size limit all leave the
// bytes that fit: the write reports them as a short count.
bool isOutOfSpace(int errorNumber)
{
    return errorNumber == ENOSPC || errorNumber == EDQUOT || errorNumber == EFBIG;
}

}  // namespace

struct LinuxHostFiles::OpenFile {
    Kind kind = Kind::disk;
    bool regularFile = false;
    bool readable = false;
    // Counted for pipes and sockets, which cannot tell it.
    std::uint64_t streamPosition = 0;
    // A device's byte taken by the look for the end of its input.
    std::optional<char> heldByte;
    bool inputEnded = false;
    bool rawInput = false;
};

LinuxHostFiles::LinuxHostFiles(TerminalSession& session) : session_(session) {}

LinuxHostFiles::~LinuxHostFiles()
{
    for (const auto& [handle, file] : files_) {
        if (file->rawInput)
            static_cast<void>(session_.restoreRawInput(handle));
        ::close(handle);
    }
}

HostResult<void> LinuxHostFiles::forEachEntry(const std::string& directory,
    const std::function<void(std::string_view)>& visit)
{
    const std::unique_ptr<DIR, int (*)(DIR*)> stream{::opendir(directory.c_str()), ::closedir};
    if (!stream)
        return failure("opendir", Transfer::reading, errno);
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(stream.get());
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

HostResult<FileHandle> LinuxHostFiles::openForReading(const std::string& path)
{
    return open("open", path, O_RDONLY);
}

HostResult<FileHandle> LinuxHostFiles::openForOutput(const std::string& path)
{
    auto handle = open("open", path, O_WRONLY | O_NOFOLLOW);
    if (!handle && handle.error().hostError == ELOOP && isSymbolicLink(path)) {
        handle.error().dosError = dos::accessDenied;
        handle.error().symbolicLink = true;
    }
    return handle;
}

HostResult<FileHandle> LinuxHostFiles::createNew(const std::string& path)
{
    // O_EXCL never follows a symbolic link: a dangling one fails with EEXIST
    // instead of creating its target elsewhere.
    return open("create", path, O_WRONLY | O_CREAT | O_EXCL);
}

HostResult<void> LinuxHostFiles::lockExclusively(FileHandle handle)
{
    if (const auto file = find("flock", handle); !file)
        return std::unexpected(file.error());
    // flock rather than a record lock: it belongs to this open file, so no
    // other descriptor of the same file that the process closes can drop it,
    // and the kernel drops it when the process ends however it ends.
    if (retryInterrupted([&] { return ::flock(handle, LOCK_EX | LOCK_NB); }) == 0)
        return {};
    const int errorNumber = errno;
    if (errorNumber == EWOULDBLOCK)
        return std::unexpected(SystemError{"flock", errorNumber, dos::lockViolation});
    if (errorNumber == ENOLCK || errorNumber == EOPNOTSUPP || errorNumber == ENOSYS)
        return {};
    return failure("flock", Transfer::writing, errorNumber);
}

HostResult<FileStatus> LinuxHostFiles::status(FileHandle handle)
{
    if (const auto file = find("fstat", handle); !file)
        return std::unexpected(file.error());
    struct stat status {};
    if (::fstat(handle, &status) != 0)
        return failure("fstat", Transfer::reading, errno);
    FileStatus result;
    if (S_ISREG(status.st_mode))
        result.type = FileType::regularFile;
    else if (S_ISDIR(status.st_mode))
        result.type = FileType::directory;
    else if (S_ISBLK(status.st_mode))
        result.type = FileType::blockDevice;
    else if (S_ISCHR(status.st_mode))
        result.type = FileType::characterDevice;
    else if (S_ISFIFO(status.st_mode))
        result.type = FileType::fifo;
    else
        result.type = FileType::other;
    result.volume = status.st_dev;
    result.index = status.st_ino;
    result.linkCount = status.st_nlink;
    result.ownedByUserOrAdministrator = status.st_uid == ::geteuid() || status.st_uid == 0;
    return result;
}

HostResult<FileHandle> LinuxHostFiles::open(std::string_view call, const std::string& path, int flags)
{
    const bool reading = (flags & O_ACCMODE) == O_RDONLY;
    const Transfer transfer = reading ? Transfer::reading : Transfer::writing;
    auto file = std::make_unique<OpenFile>();
    file->readable = reading;

    // A new file gets the permissions that the umask leaves of rw-rw-rw-.
    constexpr mode_t newFileMode = 0666;
    // Opening a FIFO for writing waits until something reads it, for ever if
    // nothing does. Without waiting the open fails with ENXIO instead, which
    // speaks DOS error 20, "unknown unit": the run ends with 68, "device
    // unavailable", the nearest of its errors to a pipe that nobody reads.
    // Reading opens still wait for their writer, as any reader does.
    const int waitFlag = reading ? 0 : O_NONBLOCK;
    const int handle =
        retryInterrupted([&] { return ::open(path.c_str(), flags | waitFlag | O_CLOEXEC | O_NOCTTY, newFileMode); });
    if (handle < 0) {
        const int errorNumber = errno;
        if (errorNumber == ENOENT && directoryOfPathMissing(path))
            return std::unexpected(pathNotFound(call, errorNumber));
        // An open moves no data: a disk without room for the new file refuses
        // it as DOS refused a full directory, with "access denied".
        return failure(call, Transfer::reading, errorNumber);
    }
    // Writes wait as usual from here on: one that could not wait would end
    // short on a full pipe and pass for a full disk.
    if (waitFlag != 0) {
        const int status = ::fcntl(handle, F_GETFL);
        if (status < 0 || ::fcntl(handle, F_SETFL, status & ~O_NONBLOCK) < 0) {
            const int errorNumber = errno;
            ::close(handle);
            return failure("fcntl", transfer, errorNumber);
        }
    }

    struct stat status {};
    if (::fstat(handle, &status) != 0) {
        const int errorNumber = errno;
        ::close(handle);
        return failure("fstat", transfer, errorNumber);
    }
    if (S_ISDIR(status.st_mode)) {
        // A directory opened for reading is refused, as it is for writing.
        ::close(handle);
        return failure(call, transfer, EISDIR);
    }
    if (S_ISCHR(status.st_mode))
        file->kind = Kind::characterDevice;
    else if (S_ISREG(status.st_mode) || S_ISBLK(status.st_mode))
        file->kind = Kind::disk;
    else
        file->kind = Kind::stream;
    file->regularFile = S_ISREG(status.st_mode);
    try {
        files_.emplace(handle, std::move(file));
    } catch (...) {
        ::close(handle);
        throw;
    }
    return handle;
}

HostResult<LinuxHostFiles::OpenFile*> LinuxHostFiles::find(std::string_view call, FileHandle handle)
{
    const auto found = files_.find(handle);
    if (found == files_.end())
        return failure(call, Transfer::reading, EBADF);
    return found->second.get();
}

HostResult<bool> LinuxHostFiles::inputMayFollow(FileHandle handle, OpenFile& file)
{
    if (file.heldByte)
        return true;
    if (file.inputEnded || !file.readable)
        return false;

    pollfd ready{handle, POLLIN, 0};
    const int count = retryInterrupted([&] { return ::poll(&ready, 1, 0); });
    if (count < 0)
        return failure("poll", Transfer::reading, errno);
    if (count == 0)
        return true;  // nothing yet, but the device has not ended

    char byte = 0;
    const ssize_t got = retryInterrupted([&] { return ::read(handle, &byte, 1); });
    if (got < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return true;
        return failure("read", Transfer::reading, errno);
    }
    if (got == 0) {
        file.inputEnded = true;
        return false;
    }
    file.heldByte = byte;
    return true;
}

HostResult<std::uint16_t> LinuxHostFiles::deviceInformation(FileHandle handle)
{
    const auto file = find("deviceInformation", handle);
    if (!file)
        return std::unexpected(file.error());
    if ((*file)->kind != Kind::characterDevice)
        return 0;
    const auto mayFollow = inputMayFollow(handle, **file);
    if (!mayFollow)
        return std::unexpected(mayFollow.error());
    return static_cast<std::uint16_t>(characterDeviceBit | (*mayFollow ? notAtEndOfInputBit : 0));
}

HostResult<void> LinuxHostFiles::setRawMode(FileHandle handle)
{
    const auto file = find("setRawMode", handle);
    if (!file)
        return std::unexpected(file.error());
    if ((*file)->kind != Kind::characterDevice)
        return {};
    if (auto raw = session_.setRawInput(handle); !raw)
        return raw;
    (*file)->rawInput = true;
    return {};
}

HostResult<void> LinuxHostFiles::seek(FileHandle handle, std::uint64_t position)
{
    const auto file = find("seek", handle);
    if (!file)
        return std::unexpected(file.error());
    switch ((*file)->kind) {
    case Kind::characterDevice:
        return {};
    case Kind::stream:
        if (position == (*file)->streamPosition)
            return {};
        return failure("seek", Transfer::reading, ESPIPE);
    case Kind::disk:
        break;
    }
    if (position > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max()))
        return failure("lseek", Transfer::reading, EINVAL);
    if (::lseek(handle, static_cast<off_t>(position), SEEK_SET) < 0)
        return failure("lseek", Transfer::reading, errno);
    return {};
}

HostResult<std::size_t> LinuxHostFiles::read(FileHandle handle, std::span<char> into)
{
    const auto found = find("read", handle);
    if (!found)
        return std::unexpected(found.error());
    OpenFile& file = **found;
    if (into.empty())
        return 0;

    if (file.kind == Kind::characterDevice) {
        if (file.heldByte) {
            into[0] = *file.heldByte;
            file.heldByte.reset();
            return 1;
        }
        if (file.inputEnded)
            return 0;
    }

    std::size_t total = 0;
    while (total < into.size()) {
        const ssize_t got = retryInterrupted([&] { return ::read(handle, into.data() + total, into.size() - total); });
        if (got < 0) {
            if (total > 0)
                break;  // the error comes again with the next read
            return failure("read", Transfer::reading, errno);
        }
        if (got == 0) {
            if (file.kind == Kind::characterDevice)
                file.inputEnded = true;
            break;
        }
        total += static_cast<std::size_t>(got);
        // A pipe or device gives what it has; waiting for more could stall
        // a producer that waits for this program.
        if (file.kind != Kind::disk)
            break;
    }
    file.streamPosition += total;
    return total;
}

HostResult<std::size_t> LinuxHostFiles::write(FileHandle handle, std::string_view bytes)
{
    const auto found = find("write", handle);
    if (!found)
        return std::unexpected(found.error());
    OpenFile& file = **found;

    std::size_t total = 0;
    while (total < bytes.size()) {
        const ssize_t put =
            retryInterrupted([&] { return ::write(handle, bytes.data() + total, bytes.size() - total); });
        if (put < 0) {
            if (isOutOfSpace(errno))
                break;
            return failure("write", Transfer::writing, errno);
        }
        if (put == 0)
            break;
        total += static_cast<std::size_t>(put);
    }
    file.streamPosition += total;
    return total;
}

HostResult<void> LinuxHostFiles::setEndOfFile(FileHandle handle)
{
    const auto file = find("setEndOfFile", handle);
    if (!file)
        return std::unexpected(file.error());
    if (!(*file)->regularFile)
        return {};
    const off_t here = ::lseek(handle, 0, SEEK_CUR);
    if (here < 0)
        return failure("lseek", Transfer::writing, errno);
    if (retryInterrupted([&] { return ::ftruncate(handle, here); }) != 0)
        return failure("ftruncate", Transfer::writing, errno);
    return {};
}

HostResult<void> LinuxHostFiles::close(FileHandle handle)
{
    const auto found = files_.find(handle);
    if (found == files_.end())
        return failure("close", Transfer::writing, EBADF);

    std::optional<SystemError> failed;
    if (found->second->rawInput) {
        if (const auto restored = session_.restoreRawInput(handle); !restored)
            failed = restored.error();
    }
    files_.erase(found);
    // The handle is gone even when close reports an interruption.
    if (::close(handle) != 0 && errno != EINTR)
        failed = hostError("close", Transfer::writing, errno);
    if (failed)
        return std::unexpected(*failed);
    return {};
}

}  // namespace kolla::platform
