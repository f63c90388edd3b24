#include "screen/cell_grid.h"

#include <algorithm>
#include <cstddef>

namespace kolla::screen {

CellGrid::CellGrid(platform::ScreenSize size, platform::CellPosition knownFrom)
    : size_{std::max(size.rows, 1), std::max(size.columns, 1)},
      characters_(static_cast<std::size_t>(size_.rows) * static_cast<std::size_t>(size_.columns), ' '),
      attributes_(characters_.size(), static_cast<char>(Cell{}.attribute)), known_(characters_.size(), 1)
{
    const int row = std::clamp(knownFrom.row, 1, size_.rows);
    const int column = std::clamp(knownFrom.column, 1, size_.columns);
    const std::size_t unknown = static_cast<std::size_t>(row - 1) * static_cast<std::size_t>(size_.columns) +
        static_cast<std::size_t>(column - 1);
    std::fill_n(known_.begin(), unknown, 0);
}

// Where a row in 1 to rows starts in the ring.
std::size_t CellGrid::rowOffset(int row) const
{
    const int ringRow = (top_ + row - 1) % size_.rows;
    return static_cast<std::size_t>(ringRow) * static_cast<std::size_t>(size_.columns);
}

Cell CellGrid::cell(platform::CellPosition position) const
{
    if (position.row < 1 || position.row > size_.rows || position.column < 1 || position.column > size_.columns)
        return {};
    const std::size_t index = rowOffset(position.row) + static_cast<std::size_t>(position.column - 1);
    return {static_cast<std::uint8_t>(characters_[index]), static_cast<std::uint8_t>(attributes_[index])};
}

std::string_view CellGrid::rowCharacters(int row) const
{
    if (row < 1 || row > size_.rows)
        return {};
    return {characters_.data() + rowOffset(row), static_cast<std::size_t>(size_.columns)};
}

std::string_view CellGrid::rowAttributes(int row) const
{
    if (row < 1 || row > size_.rows)
        return {};
    return {attributes_.data() + rowOffset(row), static_cast<std::size_t>(size_.columns)};
}

std::string_view CellGrid::rowKnown(int row) const
{
    if (row < 1 || row > size_.rows)
        return {};
    return {known_.data() + rowOffset(row), static_cast<std::size_t>(size_.columns)};
}

void CellGrid::write(platform::CellPosition start, std::string_view characters, std::uint8_t attribute)
{
    if (start.row < 1 || start.row > size_.rows || start.column < 1 || start.column > size_.columns)
        return;
    const std::size_t room = static_cast<std::size_t>(size_.columns - start.column + 1);
    const std::size_t count = std::min(characters.size(), room);
    const std::size_t index = rowOffset(start.row) + static_cast<std::size_t>(start.column - 1);
    std::copy_n(characters.data(), count, characters_.data() + index);
    std::fill_n(attributes_.data() + index, count, static_cast<char>(attribute));
    std::fill_n(known_.data() + index, count, 1);
}

void CellGrid::scrollUp(std::uint8_t attribute)
{
    // The old top row becomes the new bottom row.
    const std::size_t incoming = rowOffset(1);
    top_ = (top_ + 1) % size_.rows;
    const auto columns = static_cast<std::size_t>(size_.columns);
    std::fill_n(characters_.data() + incoming, columns, ' ');
    std::fill_n(attributes_.data() + incoming, columns, static_cast<char>(attribute));
    std::fill_n(known_.data() + incoming, columns, 1);
}

void CellGrid::clear(std::uint8_t attribute)
{
    std::fill(characters_.begin(), characters_.end(), ' ');
    std::fill(attributes_.begin(), attributes_.end(), static_cast<char>(attribute));
    std::fill(known_.begin(), known_.end(), 1);
}

}  // namespace kolla::screen
