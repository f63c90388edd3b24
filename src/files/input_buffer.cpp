#include "files/file_record.h"

#include "files/system_errors.h"

namespace kolla {

InputBuffer::InputBuffer(std::size_t blockSize)
    : data_(std::make_unique_for_overwrite<char[]>(blockSize)), capacity_(blockSize)
{
}

bool InputBuffer::refill(platform::HostFiles& host, platform::FileHandle handle)
{
    bufferStart_ += nextIndex_;
    nextIndex_ = 0;
    validCount_ = 0;
    if (hostPosition_ != bufferStart_) {
        hostPosition_.reset();
        if (const auto moved = host.seek(handle, bufferStart_); !moved)
            raiseSystemError(moved.error());
        hostPosition_ = bufferStart_;
    }
    const auto got = host.read(handle, {data_.get(), capacity_});
    if (!got) {
        hostPosition_.reset();
        raiseSystemError(got.error());
    }
    validCount_ = *got;
    *hostPosition_ += validCount_;
    return validCount_ > 0;
}

std::optional<char> InputBuffer::peek(platform::HostFiles& host, platform::FileHandle handle)
{
    if (nextIndex_ == validCount_ && !refill(host, handle))
        return std::nullopt;
    return data_[nextIndex_];
}

}  // namespace kolla
