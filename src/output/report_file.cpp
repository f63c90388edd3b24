#include "output/report_file.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "errors/run_time_error.h"
#include "output/number_format.h"

namespace kolla {

namespace {

constexpr std::string_view lineEnd = "\r\n";

// The first room for held items: two lines of ordinary length.
constexpr std::size_t minimumRoom = 1024;

}  // namespace

ReportFile::ReportFile(ByteDestination& destination) : destination_(destination) {}

void ReportFile::putSlowly(std::string_view bytes)
{
    if (!holding_) {
        destination_.write(bytes);
        return;
    }
    // The same checks as an immediate write, so that an error comes from
    // the item that caused it; nothing can close or reopen the file before
    // the release, so the first item's check holds for the rest.
    if (!checked_) {
        destination_.checkWritable();
        checked_ = true;
    }
    if (bytes.size() > capacity_ - pendingSize_) {
        try {
            const std::size_t capacity = std::max({minimumRoom, 2 * capacity_, pendingSize_ + bytes.size()});
            auto room = std::make_unique_for_overwrite<char[]>(capacity);
            if (pendingSize_ > 0)
                std::memcpy(room.get(), pending_.get(), pendingSize_);
            pending_ = std::move(room);
            capacity_ = capacity;
        } catch (const std::bad_alloc&) {
            raiseError(errors::outOfMemory);
        }
    }
    if (!bytes.empty())
        std::memcpy(pending_.get() + pendingSize_, bytes.data(), bytes.size());
    pendingSize_ += bytes.size();
}

void ReportFile::printText(std::string_view text)
{
    if (text.empty()) {
        // An empty item writes nothing; only the number is checked.
        destination_.write(text);
        return;
    }
    put(text);
}

void ReportFile::printNumber(float value)
{
    const std::optional<std::string_view> text = numbers_.format(value);
    if (!text)
        raiseError(errors::overflow);
    put(*text);
}

void ReportFile::endLine()
{
    put(lineEnd);
}

void ReportFile::releaseWrites()
{
    holding_ = false;
    checked_ = false;
    if (pendingSize_ == 0)
        return;
    // After a failed write the gathered bytes are gone, as those of a failed
    // item are; the room stays for the next pair.
    const std::string_view gathered{pending_.get(), pendingSize_};
    pendingSize_ = 0;
    destination_.write(gathered);
}

}  // namespace kolla
