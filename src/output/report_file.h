#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <string_view>

#include "output/byte_destination.h"
#include "output/number_format.h"
#include "output/output_channel.h"

namespace kolla {

// The report file's channel: every item goes to its destination at once,
// unless writes are held; then the items gather until release, which hands
// them over in one write. Nothing can be observed between two
// statements of one reported pair, so the run holds writes across them.
class ReportFile final : public OutputChannel {
public:
    explicit ReportFile(ByteDestination& destination);
    void printText(std::string_view text) override;
    void printNumber(float value) override;
    void endLine() override;

    void holdWrites() noexcept
    {
        holding_ = true;
        checked_ = false;
    }
    // Writes what was gathered and ends the hold; a failing write is
    // raised, with the bytes that fitted kept.
    void releaseWrites();

private:
    // A held item that fits into the room gathered so far is only copied.
    // Items are never empty here: an empty text writes nothing and goes
    // straight to the destination.
    void put(std::string_view bytes)
    {
        if (holding_ && checked_ && bytes.size() <= capacity_ - pendingSize_) {
            std::memcpy(pending_.get() + pendingSize_, bytes.data(), bytes.size());
            pendingSize_ += bytes.size();
            return;
        }
        putSlowly(bytes);
    }
    void putSlowly(std::string_view bytes);

    ByteDestination& destination_;
    bool holding_ = false;
    bool checked_ = false;
    // The bytes of the held items, a pair's worth; the room is kept.
    std::unique_ptr<char[]> pending_;
    std::size_t pendingSize_ = 0;
    std::size_t capacity_ = 0;
    NumberFormatter numbers_;
};

}  // namespace kolla
