#pragma once

// The host's file services as the file table needs them: DOS-like handle
// calls whose failures are values. Every failure names the call, the host's
// own error number and the DOS error number that stands for it, so that the
// file table translates errors by DOS numbers alone, whatever the host.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "errors/dos_error.h"

namespace kolla::platform {

using FileHandle = int;

struct SystemError {
    std::string_view call;               // the host call that failed, such as "open"
    int hostError = 0;                   // the host's error number; 0 when it gave none
    dos::Error dosError = dos::noError;  // the DOS error number that stands for it
    // The name is a symbolic link that an open for output does not follow.
    bool symbolicLink = false;
};

template <class T>
using HostResult = std::expected<T, SystemError>;

// Bits of the device information word.
inline constexpr std::uint16_t characterDeviceBit = 0x80;
// For a character device: set while the device has not signalled the end
// of its input.
inline constexpr std::uint16_t notAtEndOfInputBit = 0x40;

// Bytes read in one go from an input file. Large enough that a gigabyte file
// costs a few thousand calls, small enough to keep two of them cheap.
inline constexpr std::size_t hostBlockSize = 256 * 1024;

enum class FileType : std::uint8_t { regularFile, directory, blockDevice, characterDevice, fifo, other };

// What an open handle or a name leads to, as far as the choice of an output
// file needs it.
struct FileStatus {
    FileType type = FileType::regularFile;
    // Which file it is, whatever the name it was opened by.
    std::uint64_t volume = 0;
    std::uint64_t index = 0;
    // The names that the file has in its file system.
    std::uint64_t linkCount = 1;
    // Belongs to the user running the program or to the administrator.
    bool ownedByUserOrAdministrator = true;
    // Known only from a name's status. The directory that holds the name is
    // sticky (only an entry's owner or the directory's may remove or rename
    // the entry) and others than its owner may write to it, as /tmp.
    bool inSharedStickyDirectory = false;
    // Known only from a name's status: belongs to the user running the
    // program or to the owner of the directory that holds the name.
    bool ownedByUserOrDirectoryOwner = true;
};

class HostFiles {
public:
    // The longest path the host takes, its terminating zero byte not counted.
    virtual std::size_t longestPath() const = 0;

    // Calls visit with the name of every entry of a directory except "."
    // and "..", in no particular order.
    virtual HostResult<void> forEachEntry(const std::string& directory,
        const std::function<void(std::string_view)>& visit) = 0;

    // Opens an existing file or device for reading only.
    virtual HostResult<FileHandle> openForReading(const std::string& path) = 0;
    // Opens an existing file or device for writing only, its bytes kept; a
    // symbolic link as the last component is refused (symbolicLink, dos::accessDenied).
    // Where opens exclude other writers, a file open elsewhere fails with
    // dos::sharingViolation.
    virtual HostResult<FileHandle> openForOutput(const std::string& path) = 0;
    // Creates a new empty file for writing; a name that exists, a dangling
    // symbolic link included, is left alone and fails with dos::fileExists.
    virtual HostResult<FileHandle> createNew(const std::string& path) = 0;
    // Takes an exclusive lock on a file, held until the handle is closed; a
    // lock held elsewhere fails with dos::lockViolation. Where the file
    // system has no locks, nothing is done.
    virtual HostResult<void> lockExclusively(FileHandle handle) = 0;
    // What the handle leads to, asked anew.
    virtual HostResult<FileStatus> status(FileHandle handle) = 0;
    // What the name leads to now, a symbolic link not followed (its type is
    // FileType::other), with what the directory that holds it allows.
    virtual HostResult<FileStatus> statusOfName(const std::string& path) = 0;

    // The device information word: characterDeviceBit for a character
    // device, and then notAtEndOfInputBit as long as input may follow.
    // Learning that bit takes no byte away from later reads.
    virtual HostResult<std::uint16_t> deviceInformation(FileHandle handle) = 0;
    // Switches a character device to raw input: bytes come one by one,
    // unechoed and untranslated. Closing the handle undoes it.
    virtual HostResult<void> setRawMode(FileHandle handle) = 0;

    // Moves the file pointer to an absolute position. A device ignores it;
    // a pipe accepts only the position it already stands at.
    virtual HostResult<void> seek(FileHandle handle, std::uint64_t position) = 0;
    // Reads up to into.size() bytes. Fewer come only at the end of a file,
    // or when a pipe or device has no more at the moment; none means the
    // end of the data.
    virtual HostResult<std::size_t> read(FileHandle handle, std::span<char> into) = 0;
    // Writes all bytes, or as many as fit: a full disk is a short count,
    // not an error. The bytes that were written stay.
    virtual HostResult<std::size_t> write(FileHandle handle, std::string_view bytes) = 0;
    // Makes the current position the end of a disk file; nothing for others.
    virtual HostResult<void> setEndOfFile(FileHandle handle) = 0;
    virtual HostResult<void> close(FileHandle handle) = 0;

protected:
    ~HostFiles() = default;
};

}  // namespace kolla::platform
