#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/display.h"

namespace kolla::platform {

struct Cell {
    std::uint8_t character = ' ';
    std::uint8_t attribute = 7;

    friend bool operator==(Cell, Cell) = default;
};

// The cells of a text screen. The rows form a ring, so a scroll moves no
// cells: it only blanks the row that comes in at the bottom.
class CellGrid {
public:
    explicit CellGrid(ScreenSize size);

    ScreenSize size() const { return size_; }
    Cell cell(CellPosition position) const;
    // The character bytes of one row.
    std::string rowText(int row) const;

    // Writes from `start` to the right; what would pass the row's end is dropped.
    void write(CellPosition start, std::string_view characters, std::uint8_t attribute);
    void scrollUp(std::uint8_t attribute);
    void clear(std::uint8_t attribute);

private:
    const Cell* rowCells(int row) const;
    Cell* rowCells(int row);

    ScreenSize size_;
    std::vector<Cell> cells_;
    // The index of the top row in the ring.
    int top_ = 0;
};

}  // namespace kolla::platform
