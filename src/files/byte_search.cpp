#include "files/byte_search.h"

#include <cstring>

namespace kolla {

std::size_t findLineStop(std::string_view bytes)
{
    // 1Ah is rare: the carriage return is found first, and only the bytes
    // before it are looked at for a 1Ah.
    const void* found = std::memchr(bytes.data(), carriageReturn, bytes.size());
    const std::size_t end =
        found == nullptr ? bytes.size() : static_cast<std::size_t>(static_cast<const char*>(found) - bytes.data());
    const void* stop = std::memchr(bytes.data(), endOfData, end);
    return stop == nullptr ? end : static_cast<std::size_t>(static_cast<const char*>(stop) - bytes.data());
}

}  // namespace kolla
