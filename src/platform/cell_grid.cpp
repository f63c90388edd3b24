/*
 * Keeps a text screen's cells in one vector, row after row, and finds a row through a ring index.
 * rowCells turns a 1-based screen row into a pointer, so code that addresses a single row has to
 * go through it. Only scrollUp moves top_; clear fills the vector directly, since a uniform fill
 * looks the same from any top row.
 */
#include "platform/cell_grid.h"

#include <algorithm>
#include <cstddef>
#include <utility>

namespace kolla::platform {

// size_ is set before cells_, so the product uses sizes of at least 1, and the modulo by
// size_.rows never divides by zero.
CellGrid::CellGrid(ScreenSize size)
    : size_{std::max(size.rows, 1), std::max(size.columns, 1)},
      cells_(static_cast<std::size_t>(size_.rows) * static_cast<std::size_t>(size_.columns))
{
}

const Cell* CellGrid::rowCells(int row) const
{
    // With 25 rows and top_ at 3, row 24 is (3 + 24 - 1) % 25 = ring row 1.
    const int ringRow = (top_ + row - 1) % size_.rows;
    return cells_.data() + static_cast<std::size_t>(ringRow) * static_cast<std::size_t>(size_.columns);
}

Cell* CellGrid::rowCells(int row) { return const_cast<Cell*>(std::as_const(*this).rowCells(row)); }

Cell CellGrid::cell(CellPosition position) const
{
    if (position.row < 1 || position.row > size_.rows || position.column < 1 || position.column > size_.columns)
        return {};
    return rowCells(position.row)[position.column - 1];
}

std::string CellGrid::rowText(int row) const
{
    std::string text;
    if (row < 1 || row > size_.rows)
        return text;
    const Cell* cells = rowCells(row);
    text.reserve(static_cast<std::size_t>(size_.columns));
    for (int column = 0; column < size_.columns; ++column)
        text.push_back(static_cast<char>(cells[column].character));
    return text;
}

void CellGrid::write(CellPosition start, std::string_view characters, std::uint8_t attribute)
{
    if (start.row < 1 || start.row > size_.rows || start.column < 1 || start.column > size_.columns)
        return;
    // Column 78 of 80 leaves room for 3 cells.
    const std::size_t room = static_cast<std::size_t>(size_.columns - start.column + 1);
    const std::size_t count = std::min(characters.size(), room);
    Cell* cells = rowCells(start.row) + (start.column - 1);
    for (std::size_t index = 0; index < count; ++index)
        cells[index] = {static_cast<std::uint8_t>(characters[index]), attribute};
}

void CellGrid::scrollUp(std::uint8_t attribute)
{
    // The old top row becomes the new bottom row.
    Cell* incoming = rowCells(1);
    // Once top_ moves, row 1 means the next ring row, so incoming is taken first.
    top_ = (top_ + 1) % size_.rows;
    std::fill_n(incoming, size_.columns, Cell{' ', attribute});
}

void CellGrid::clear(std::uint8_t attribute) { std::fill(cells_.begin(), cells_.end(), Cell{' ', attribute}); }

}  // namespace kolla::platform
