#pragma once

// What one host does with one open file, beneath the host file layer: each
// call is one host call or a few, and none knows the rules that differ by the
// kind of file, which the layer applies alike for every host.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "platform/host_files.h"

namespace kolla::platform {

// How the layer treats a file. A disk file moves its file pointer and is
// read until a block is full; a stream (a pipe, FIFO or socket) cannot move
// it and gives what it has; a character device ignores the position and
// learns the end of its input by looking one byte ahead.
enum class HandleKind : std::uint8_t { disk, stream, characterDevice };

enum class OpenMode : std::uint8_t {
    // An existing file or device, for reading only.
    reading,
    // An existing file or device, for writing only, its bytes kept; a
    // symbolic link as the last component is refused.
    output,
    // A new empty file, for writing; a name that exists is left alone.
    createNew,
};

// A file that a host has open. Closed at destruction unless close() came
// first, whatever it changed (a terminal's modes) given back.
class NativeFile {
public:
    NativeFile() = default;
    virtual ~NativeFile() = default;
    NativeFile(const NativeFile&) = delete;
    NativeFile& operator=(const NativeFile&) = delete;

    virtual HandleKind kind() const = 0;
    // One host read: what the host gives at once, none at the end of the
    // data (a pipe whose writer has gone included).
    virtual HostResult<std::size_t> readSome(std::span<char> into) = 0;
    // One host write: none when the disk or quota has no room for more.
    virtual HostResult<std::size_t> writeSome(std::string_view bytes) = 0;
    // Moves a disk file's pointer to an absolute position.
    virtual HostResult<void> seekTo(std::uint64_t position) = 0;
    // For a character device: whether a read of one byte would find a byte
    // or the end of the input now rather than wait for one.
    virtual HostResult<bool> inputReady() = 0;
    virtual HostResult<FileStatus> status() = 0;
    // As HostFiles::lockExclusively.
    virtual HostResult<void> lockExclusively() = 0;
    // For a character device: as HostFiles::setRawMode.
    virtual HostResult<void> setRawMode() = 0;
    // For a disk file: as HostFiles::setEndOfFile.
    virtual HostResult<void> setEndOfFile() = 0;
    // Gives back what the file changed and closes it, once; the file is
    // closed even when this fails.
    virtual HostResult<void> close() = 0;
};

}  // namespace kolla::platform
