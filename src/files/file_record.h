#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "files/file_table.h"
#include "platform/host_files.h"

namespace kolla {

// The read buffer of an input disk file. The next unread byte of the file
// lies at bufferStart + nextIndex, and 0 <= nextIndex <= validCount <= the
// block size. The unread bytes can be walked in place and consumed in runs.
class InputBuffer {
public:
    explicit InputBuffer(std::size_t blockSize);

    std::string_view unread() const { return {data_.get() + nextIndex_, validCount_ - nextIndex_}; }
    void consume(std::size_t count) { nextIndex_ += count; }

    // Reads the block that starts at the first unconsumed byte. False when
    // the file has no more bytes; a failing move or read is raised.
    bool refill(platform::HostFiles& host, platform::FileHandle handle);
    // The next byte, reading the next block when this one is used up; none
    // at the end of the file. Nothing is consumed.
    std::optional<char> peek(platform::HostFiles& host, platform::FileHandle handle);

private:
    std::unique_ptr<char[]> data_;
    std::size_t capacity_;
    std::uint64_t bufferStart_ = 0;
    std::size_t nextIndex_ = 0;
    std::size_t validCount_ = 0;
    // Where the host's file pointer stands, when known; a move there is left out.
    std::optional<std::uint64_t> hostPosition_;
};

enum class FileKind { diskFile, characterDevice, keyboard };

struct FileRecord {
    FileNumber number = 0;
    platform::FileHandle handle = -1;
    FileKind kind = FileKind::diskFile;
    bool forOutput = false;
    // The word the host gave for the handle at opening.
    std::uint16_t deviceInformation = 0;
    // Disk files opened for input only.
    std::optional<InputBuffer> buffer;
};

}  // namespace kolla
