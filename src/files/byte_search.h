#pragma once

#include <cstddef>
#include <string_view>

namespace kolla {

// The bytes that shape an input file's lines: a line ends at a carriage
// return, a line feed directly after it belongs to the line end in a disk
// file, and 1Ah ends a disk file's data.
inline constexpr char carriageReturn = '\r';
inline constexpr char lineFeed = '\n';
inline constexpr char endOfData = '\x1a';

// The position of the first carriage return or 1Ah in bytes, or its size
// when it holds neither: where the line that starts there stops.
std::size_t findLineStop(std::string_view bytes);

}  // namespace kolla
