#pragma once

#include <memory>

#include "platform/common/host_file_layer.h"

namespace kolla::platform {

// The file services of Windows. Names are code page 437 bytes and reach
// CreateFileW as the UTF-16 text of those bytes; the file system itself
// ignores letter case. An input is opened shared for reading only, so that
// opening it for writing as well, here or in another process, fails as a
// sharing violation; a file opened for writing is shared for reading only,
// so that two writers never meet in one file: that sharing is the lock
// against a second run, and a lock over the whole file keeps out those who
// share by locks alone. An output name that is a symbolic link or another
// reparse point is not followed.
//
// Disk files are read and written with ReadFile and WriteFile, byte for
// byte. Pipes are streams; a pipe whose writer has gone has come to its end.
// A console never looks ahead for the end of its input, which comes only
// when a read gives nothing; any other character device does. A console
// opened for input is put in raw mode and given back its mode at close.
class WindowsHostFiles final : public HostFileLayer {
public:
    WindowsHostFiles();

    // MAX_PATH counts the terminating zero; longer paths would need the
    // \\?\ prefix, which turns off the translation of names that DOS
    // users rely on (slashes, "." and "..").
    std::size_t longestPath() const override;
    HostResult<void> forEachEntry(const std::string& directory,
        const std::function<void(std::string_view)>& visit) override;
    HostResult<FileStatus> statusOfName(const std::string& path) override;

private:
    HostResult<std::unique_ptr<NativeFile>> openNative(const std::string& path, OpenMode mode) override;
};

}  // namespace kolla::platform
