#pragma once

#include <climits>
#include <memory>

#include "platform/common/host_file_layer.h"
#include "platform/linux/file_calls_linux.h"
#include "platform/linux/session_linux.h"

namespace kolla::platform {

// The file services of a POSIX system. Regular files and block devices are
// disk files; pipes, FIFOs and sockets are streams. A character device looks
// for the end of its input without waiting, by poll; a terminal opened for
// input is put in raw mode by the terminal session, which restores it at
// close and at every end. An open for writing never waits for a FIFO's
// reader.
class LinuxHostFiles final : public HostFileLayer {
public:
    explicit LinuxHostFiles(TerminalSession& session, FileCalls& calls = systemFileCalls());

    // PATH_MAX counts the terminating zero byte.
    std::size_t longestPath() const override { return PATH_MAX - 1; }
    HostResult<void> forEachEntry(const std::string& directory,
        const std::function<void(std::string_view)>& visit) override;
    HostResult<FileStatus> statusOfName(const std::string& path) override;

private:
    HostResult<std::unique_ptr<NativeFile>> openNative(const std::string& path, OpenMode mode) override;

    TerminalSession& session_;
    FileCalls& calls_;
};

}  // namespace kolla::platform
