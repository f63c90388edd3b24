#pragma once

#include <memory>
#include <unordered_map>

#include "platform/host_files.h"

namespace kolla::platform {

// The file services of Windows. Names are code page 437 bytes and reach
// CreateFileW as the UTF-16 text of those bytes; the file system itself
// ignores letter case. An input is opened shared for reading only, so that
// opening it for writing as well, here or in another process, fails as a
// sharing violation; a file opened for writing is shared for reading only,
// so that two writers never meet in one file: that sharing is the lock
// against a second run. An output name that is a symbolic link or another
// reparse point is not followed.
//
// Disk files are read and written with ReadFile and WriteFile, byte for
// byte. A pipe is read like a disk file but cannot move its file pointer:
// its position is counted and a seek to it is accepted; a pipe whose writer
// has gone has come to its end. A console's input ends only when a read
// gives nothing; any other character device learns its end by reading one
// byte ahead, which the next read delivers. A console opened for input is
// put in raw mode and given back its mode at close.
class WindowsHostFiles final : public HostFiles {
public:
    WindowsHostFiles();
    // Whatever is still open is closed, a console's mode given back first.
    ~WindowsHostFiles();
    WindowsHostFiles(const WindowsHostFiles&) = delete;
    WindowsHostFiles& operator=(const WindowsHostFiles&) = delete;

    // MAX_PATH counts the terminating zero; longer paths would need the
    // \\?\ prefix, which turns off the translation of names that DOS
    // users rely on (slashes, "." and "..").
    std::size_t longestPath() const override;
    HostResult<void> forEachEntry(const std::string& directory,
        const std::function<void(std::string_view)>& visit) override;
    HostResult<FileHandle> openForReading(const std::string& path) override;
    HostResult<FileHandle> openForOutput(const std::string& path) override;
    HostResult<FileHandle> createNew(const std::string& path) override;
    HostResult<void> lockExclusively(FileHandle handle) override;
    HostResult<FileStatus> status(FileHandle handle) override;
    HostResult<std::uint16_t> deviceInformation(FileHandle handle) override;
    HostResult<void> setRawMode(FileHandle handle) override;
    HostResult<void> seek(FileHandle handle, std::uint64_t position) override;
    HostResult<std::size_t> read(FileHandle handle, std::span<char> into) override;
    HostResult<std::size_t> write(FileHandle handle, std::string_view bytes) override;
    HostResult<void> setEndOfFile(FileHandle handle) override;
    HostResult<void> close(FileHandle handle) override;

private:
    struct OpenFile;
    enum class Opening { existingForReading, existingForOutput, createdNew };

    HostResult<FileHandle> open(std::string_view call, const std::string& path, Opening opening);
    HostResult<OpenFile*> find(std::string_view call, FileHandle handle);
    HostResult<bool> inputMayFollow(OpenFile& file);

    std::unordered_map<FileHandle, std::unique_ptr<OpenFile>> files_;
    // Handed out in turn, as DOS gave the first free handle after the
    // standard ones; a number is never reused while its file is open.
    FileHandle nextHandle_ = 5;
};

}  // namespace kolla::platform
