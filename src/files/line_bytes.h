#pragma once

namespace kolla {

// The bytes that shape an input file's lines: a line ends at a carriage
// return, a line feed directly after it belongs to the line end in a disk
// file, and 1Ah ends a disk file's data.
inline constexpr char carriageReturn = '\r';
inline constexpr char lineFeed = '\n';
inline constexpr char endOfData = '\x1a';

}  // namespace kolla
