/*
 * Keeps a table of open files by handle number and passes each call on to the native file behind
 * it, once the rules for its kind are met. open adds an entry and close removes it; the calls
 * between look the handle up first, so an unknown number is refused before any file is touched.
 * deviceInformation and read share heldByte and inputEnded: the one may take a byte early, the
 * other delivers it. read and write both advance streamPosition, which seek compares with.
 */
#include "platform/common/host_file_layer.h"

#include <limits>
#include <utility>

namespace kolla::platform {

HostResult<FileHandle> HostFileLayer::openForReading(const std::string& path)
{
    return open(path, OpenMode::reading);
}

HostResult<FileHandle> HostFileLayer::openForOutput(const std::string& path)
{
    return open(path, OpenMode::output);
}

HostResult<FileHandle> HostFileLayer::createNew(const std::string& path)
{
    return open(path, OpenMode::createNew);
}

HostResult<FileHandle> HostFileLayer::open(const std::string& path, OpenMode mode)
{
    auto native = openNative(path, mode);
    // A failed open adds no entry and uses up no handle number.
    if (!native)
        return std::unexpected(native.error());
    OpenFile file;
    file.kind = (*native)->kind();
    // Only a file opened for reading is ever probed for the end of its input.
    file.readable = mode == OpenMode::reading;
    file.native = std::move(*native);

    // After the largest number the search wraps to firstHandle, where older files may still be
    // open, so numbers in use are stepped over.
    while (files_.contains(nextHandle_))
        nextHandle_ = nextHandle_ == std::numeric_limits<FileHandle>::max() ? firstHandle : nextHandle_ + 1;
    const FileHandle handle = nextHandle_;
    files_.emplace(handle, std::move(file));
    nextHandle_ = handle == std::numeric_limits<FileHandle>::max() ? firstHandle : handle + 1;
    return handle;
}

NativeFile* HostFileLayer::nativeFile(FileHandle handle) const
{
    const auto found = files_.find(handle);
    return found == files_.end() ? nullptr : found->second.native.get();
}

SystemError HostFileLayer::invalidHandle(std::string_view call) const
{
    return SystemError{call, errorNumbers_.invalidHandle, dos::invalidHandle};
}

// The pointer stays good while other files are opened, as the map's elements do not move, but not
// beyond the close of its own handle.
HostResult<HostFileLayer::OpenFile*> HostFileLayer::find(std::string_view call, FileHandle handle)
{
    const auto found = files_.find(handle);
    if (found == files_.end())
        return std::unexpected(invalidHandle(call));
    return &found->second;
}

// The handle is checked before the kind, so a closed handle is an error even where the action
// would be skipped.
HostResult<void> HostFileLayer::forKind(HandleKind kind, std::string_view call, FileHandle handle,
    HostResult<void> (NativeFile::*action)())
{
    const auto file = find(call, handle);
    if (!file)
        return std::unexpected(file.error());
    if ((*file)->kind != kind)
        return {};
    return ((*file)->native.get()->*action)();
}

HostResult<void> HostFileLayer::lockExclusively(FileHandle handle)
{
    const auto file = find("lockExclusively", handle);
    if (!file)
        return std::unexpected(file.error());
    return (*file)->native->lockExclusively();
}

HostResult<FileStatus> HostFileLayer::status(FileHandle handle)
{
    const auto file = find("status", handle);
    if (!file)
        return std::unexpected(file.error());
    return (*file)->native->status();
}

// Answers from what is already known first, and reads a byte only when the device reports input
// ready, so that the question itself does not wait for a key.
HostResult<bool> HostFileLayer::inputMayFollow(OpenFile& file)
{
    if (file.heldByte)
        return true;
    if (file.inputEnded || !file.readable)
        return false;
    const auto ready = file.native->inputReady();
    if (!ready)
        return std::unexpected(ready.error());
    if (!*ready)
        return true;  // nothing yet, but the device has not ended

    char byte = 0;
    const auto got = file.native->readSome({&byte, 1});
    if (!got)
        return std::unexpected(got.error());
    if (*got == 0) {
        file.inputEnded = true;
        return false;
    }
    // The byte has left the device and exists only here until read hands it out.
    file.heldByte = byte;
    return true;
}

HostResult<std::uint16_t> HostFileLayer::deviceInformation(FileHandle handle)
{
    const auto file = find("deviceInformation", handle);
    if (!file)
        return std::unexpected(file.error());
    if ((*file)->kind != HandleKind::characterDevice)
        return 0;
    const auto mayFollow = inputMayFollow(**file);
    if (!mayFollow)
        return std::unexpected(mayFollow.error());
    return static_cast<std::uint16_t>(characterDeviceBit | (*mayFollow ? notAtEndOfInputBit : 0));
}

HostResult<void> HostFileLayer::setRawMode(FileHandle handle)
{
    return forKind(HandleKind::characterDevice, "setRawMode", handle, &NativeFile::setRawMode);
}

HostResult<void> HostFileLayer::seek(FileHandle handle, std::uint64_t position)
{
    const auto file = find("seek", handle);
    if (!file)
        return std::unexpected(file.error());
    switch ((*file)->kind) {
    case HandleKind::characterDevice:
        return {};
    case HandleKind::stream:
        // After 512 bytes read from a stream, a seek to 512 succeeds and one to 0 is refused.
        if (position == (*file)->streamPosition)
            return {};
        return std::unexpected(SystemError{"seek", errorNumbers_.illegalSeek, dos::seekError});
    case HandleKind::disk:
        break;
    }
    return (*file)->native->seekTo(position);
}

HostResult<std::size_t> HostFileLayer::read(FileHandle handle, std::span<char> into)
{
    const auto found = find("read", handle);
    if (!found)
        return std::unexpected(found.error());
    OpenFile& file = **found;
    // Returns before the held byte is looked at, so an empty block loses nothing.
    if (into.empty())
        return 0;

    // A held byte is delivered alone, even into a larger block, because asking the device for more
    // could wait. An end once seen stays: later reads give 0 without asking again.
    if (file.kind == HandleKind::characterDevice) {
        if (file.heldByte) {
            into[0] = *file.heldByte;
            file.heldByte.reset();
            return 1;
        }
        if (file.inputEnded)
            return 0;
    }

    // For a disk file, a block of 512 may take two rounds, say 300 and then 212 bytes; a round of
    // 0 ends it short.
    std::size_t total = 0;
    while (total < into.size()) {
        const auto got = file.native->readSome(into.subspan(total));
        if (!got) {
            if (total > 0)
                break;  // the error comes again with the next read
            return std::unexpected(got.error());
        }
        if (*got == 0) {
            if (file.kind == HandleKind::characterDevice)
                file.inputEnded = true;
            break;
        }
        total += *got;
        // A stream or device gives what it has; waiting for more could stall
        // a producer that waits for this program.
        if (file.kind != HandleKind::disk)
            break;
    }
    file.streamPosition += total;
    return total;
}

HostResult<std::size_t> HostFileLayer::write(FileHandle handle, std::string_view bytes)
{
    const auto found = find("write", handle);
    if (!found)
        return std::unexpected(found.error());
    OpenFile& file = **found;

    std::size_t total = 0;
    while (total < bytes.size()) {
        const auto put = file.native->writeSome(bytes.substr(total));
        if (!put)
            return std::unexpected(put.error());
        // No progress means no room; going on would loop forever. The caller sees it as a count
        // below bytes.size().
        if (*put == 0)
            break;
        total += *put;
    }
    file.streamPosition += total;
    return total;
}

// Streams and devices have no end to set, so for them the call succeeds and does nothing.
HostResult<void> HostFileLayer::setEndOfFile(FileHandle handle)
{
    return forKind(HandleKind::disk, "setEndOfFile", handle, &NativeFile::setEndOfFile);
}

HostResult<void> HostFileLayer::close(FileHandle handle)
{
    const auto found = files_.find(handle);
    if (found == files_.end())
        return std::unexpected(invalidHandle("close"));
    // The native file is moved out and its entry erased before the close, so the handle is gone
    // even when closing fails.
    const std::unique_ptr<NativeFile> native = std::move(found->second.native);
    files_.erase(found);
    return native->close();
}

}  // namespace kolla::platform
