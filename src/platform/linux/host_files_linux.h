#pragma once

#include <climits>
#include <memory>
#include <unordered_map>

#include "platform/host_files.h"
#include "platform/linux/session_linux.h"

namespace kolla::platform {

// The file services of a POSIX system. Regular files and block devices are
// disk files. Pipes, FIFOs and sockets are read like disk files but cannot
// move their file pointer: this layer counts their position and accepts a
// seek to it. A character device learns the end of its input by a
// non-blocking look at the next byte, which it keeps for the next read; a
// terminal opened for input is put in raw mode by the terminal session,
// which restores it at close and at every end. An open for writing never
// waits for a FIFO's reader.
class LinuxHostFiles final : public HostFiles {
public:
    explicit LinuxHostFiles(TerminalSession& session);
    // Whatever is still open is closed, a terminal restored first.
    ~LinuxHostFiles();
    LinuxHostFiles(const LinuxHostFiles&) = delete;
    LinuxHostFiles& operator=(const LinuxHostFiles&) = delete;

    // PATH_MAX counts the terminating zero byte.
    std::size_t longestPath() const override { return PATH_MAX - 1; }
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

    HostResult<FileHandle> open(std::string_view call, const std::string& path, int flags);
    HostResult<OpenFile*> find(std::string_view call, FileHandle handle);
    HostResult<bool> inputMayFollow(FileHandle handle, OpenFile& file);

    TerminalSession& session_;
    std::unordered_map<FileHandle, std::unique_ptr<OpenFile>> files_;
};

}  // namespace kolla::platform
