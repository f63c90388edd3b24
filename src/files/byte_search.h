#pragma once

#include <cstddef>
#include <string_view>

namespace kolla {

// The position of the first carriage return or 1Ah in bytes, or its size
// when it holds neither: where the line that starts there stops.
std::size_t findLineStop(std::string_view bytes);

}  // namespace kolla
