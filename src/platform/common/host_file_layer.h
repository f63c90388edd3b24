#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/host_files.h"
#include "platform/native_file.h"

namespace kolla::platform {

// The host's file services made of one host's native files: handle numbers,
// and the rules that differ by the kind of file, the same for every host.
// A stream's position is counted, so that a seek to where it stands is
// accepted and any other refused; a device ignores seeks. A read fills a
// disk file's block and takes what a stream or device gives at once. A
// device learns the end of its input by reading one byte ahead, which the
// next read delivers. A write that finds no room ends short.
//
// A host gives its native files and names its own error numbers for the
// refusals made here; listing a directory is its own as well.
class HostFileLayer : public HostFiles {
public:
    // The host's error numbers for a handle that is not open and for a seek
    // that a stream cannot make.
    struct ErrorNumbers {
        int invalidHandle = 0;
        int illegalSeek = 0;
    };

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

protected:
    explicit HostFileLayer(ErrorNumbers errorNumbers) : errorNumbers_(errorNumbers) {}
    // Whatever is still open is closed by its native file.
    ~HostFileLayer() = default;
    HostFileLayer(const HostFileLayer&) = delete;
    HostFileLayer& operator=(const HostFileLayer&) = delete;

    // Opens a file as the mode says; failures speak as the host's own.
    virtual HostResult<std::unique_ptr<NativeFile>> openNative(const std::string& path, OpenMode mode) = 0;

    // The native file behind an open handle; nullptr for any other number.
    NativeFile* nativeFile(FileHandle handle) const;
    std::size_t openFileCount() const { return files_.size(); }

private:
    struct OpenFile {
        std::unique_ptr<NativeFile> native;
        HandleKind kind = HandleKind::disk;
        bool readable = false;
        // Counted for streams, which cannot tell it.
        std::uint64_t streamPosition = 0;
        // A device's byte taken by the look for the end of its input.
        std::optional<char> heldByte;
        bool inputEnded = false;
    };

    HostResult<FileHandle> open(const std::string& path, OpenMode mode);
    HostResult<OpenFile*> find(std::string_view call, FileHandle handle);
    HostResult<bool> inputMayFollow(OpenFile& file);
    // The action for a file of that kind; nothing for any other.
    HostResult<void> forKind(HandleKind kind, std::string_view call, FileHandle handle,
        HostResult<void> (NativeFile::*action)());
    SystemError invalidHandle(std::string_view call) const;

    ErrorNumbers errorNumbers_;
    std::unordered_map<FileHandle, OpenFile> files_;
    // Handed out in turn, as DOS gave the first free handle after the
    // standard ones; a number is never reused while its file is open.
    FileHandle nextHandle_ = firstHandle;
    static constexpr FileHandle firstHandle = 5;
};

}  // namespace kolla::platform
