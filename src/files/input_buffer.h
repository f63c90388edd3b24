#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "platform/host_files.h"

namespace kolla {

// The read buffer of an input disk file. The next unread byte of the file
// lies at bufferStart + nextIndex, and 0 <= nextIndex <= validCount <= the
// block size. The unread bytes can be walked in place and consumed in runs.
class InputBuffer {
public:
    explicit InputBuffer(std::size_t blockSize);

    std::string_view unread() const { return {block_ + nextIndex_, validCount_ - nextIndex_}; }
    void consume(std::size_t count) { nextIndex_ += count; }

    // Reads the block that starts at the first unconsumed byte. False when
    // the file has no more bytes; a failing move or read is raised.
    bool refill(platform::HostFiles& host, platform::FileHandle handle);
    // The next byte, reading the next block when this one is used up; none
    // at the end of the file. Nothing is consumed.
    std::optional<char> peek(platform::HostFiles& host, platform::FileHandle handle)
    {
        if (nextIndex_ < validCount_)
            return block_[nextIndex_];
        return peekNextBlock(host, handle);
    }

private:
    std::optional<char> peekNextBlock(platform::HostFiles& host, platform::FileHandle handle);

    // The block is placed in storage so that its first byte has the same
    // offset within a cache line as its position in the file: the host's
    // copy into the buffer is slower when the two disagree.
    static constexpr std::size_t cacheLine = 64;
    std::unique_ptr<char[]> storage_;
    char* alignedStorage_;
    char* block_;
    std::size_t capacity_;
    std::uint64_t bufferStart_ = 0;
    std::size_t nextIndex_ = 0;
    std::size_t validCount_ = 0;
    // Where the host's file pointer stands, when known; a move there is left out.
    std::optional<std::uint64_t> hostPosition_;
};

}  // namespace kolla
