#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/display.h"

namespace kolla::screen {

struct Cell {
    std::uint8_t character = ' ';
    std::uint8_t attribute = 7;

    friend bool operator==(Cell, Cell) = default;
};

// The cells of a text screen. The rows form a ring, so a scroll moves no
// cells: it only blanks the row that comes in at the bottom. Characters and
// attributes lie apart, so that writing a run is one copy and one fill.
//
// A cell is known once it has been written or blanked; so is every cell from
// `knownFrom` on, taken to be blank. The cells before it show whatever was
// on the screen before, which the grid cannot tell.
class CellGrid {
public:
    explicit CellGrid(platform::ScreenSize size, platform::CellPosition knownFrom = {1, 1});

    platform::ScreenSize size() const { return size_; }
    Cell cell(platform::CellPosition position) const;
    // The character bytes and the attribute bytes of one row, `columns` each.
    std::string_view rowCharacters(int row) const;
    std::string_view rowAttributes(int row) const;
    // Per cell of one row: 1 when known, 0 when not.
    std::string_view rowKnown(int row) const;

    // Writes from `start` to the right; what would pass the row's end is dropped.
    void write(platform::CellPosition start, std::string_view characters, std::uint8_t attribute);
    void scrollUp(std::uint8_t attribute);
    void clear(std::uint8_t attribute);

private:
    std::size_t rowOffset(int row) const;

    platform::ScreenSize size_;
    std::vector<char> characters_;
    std::vector<char> attributes_;
    std::vector<char> known_;
    // The index of the top row in the ring.
    int top_ = 0;
};

}  // namespace kolla::screen
