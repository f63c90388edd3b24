/*
 * Reads a file in blocks, each starting at the first unconsumed byte, and seeks only when the
 * host's pointer stands elsewhere.
 */
#include "files/input_buffer.h"

#include <cstdint>

#include "files/system_errors.h"

namespace kolla {

// The extra 128 bytes cover up to 63 for aligning the storage and up to 63 for shifting the block.
InputBuffer::InputBuffer(std::size_t blockSize)
    : storage_(std::make_unique_for_overwrite<char[]>(blockSize + 2 * cacheLine)), capacity_(blockSize)
{
    const auto address = reinterpret_cast<std::uintptr_t>(storage_.get());
    // An address 10 bytes into a cache line moves on by 54; the outer remainder turns 64 into 0
    // for an aligned one.
    alignedStorage_ = storage_.get() + (cacheLine - address % cacheLine) % cacheLine;
    block_ = alignedStorage_;
}

bool InputBuffer::refill(platform::HostFiles& host, platform::FileHandle handle)
{
    // The block counts as empty before the host is called, so a failure leaves no stale bytes and
    // the next refill starts at the same position.
    bufferStart_ += nextIndex_;
    nextIndex_ = 0;
    validCount_ = 0;
    // The position is unknown before the first read and after a failure, which forces a seek.
    if (hostPosition_ != bufferStart_) {
        hostPosition_.reset();
        if (const auto moved = host.seek(handle, bufferStart_); !moved)
            raiseSystemError(moved.error());
        hostPosition_ = bufferStart_;
    }
    block_ = alignedStorage_ + bufferStart_ % cacheLine;
    const auto got = host.read(handle, {block_, capacity_});
    if (!got) {
        hostPosition_.reset();
        raiseSystemError(got.error());
    }
    validCount_ = *got;
    *hostPosition_ += validCount_;
    return validCount_ > 0;
}

std::optional<char> InputBuffer::peekNextBlock(platform::HostFiles& host, platform::FileHandle handle)
{
    if (!refill(host, handle))
        return std::nullopt;
    return block_[nextIndex_];
}

}  // namespace kolla
