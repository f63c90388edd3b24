/*
 * Keeps a row-major grid of cells in memory and counts what is done to it. Cell writes and cursor
 * moves pass one bounds check that throws, while scrolling, clearing and filling work on the whole
 * vector. Drawing operations also raise a count of unflushed changes, which a flush sets back to
 * zero.
 */
#include "fakes/fake_display.h"

#include <algorithm>
#include <cstddef>
#include <stdexcept>

namespace kolla::testing {

FakeDisplay::FakeDisplay(platform::ScreenSize size, platform::CellPosition cursor)
    : record(cursor), size_(size), cells_(static_cast<std::size_t>(size.rows) * static_cast<std::size_t>(size.columns))
{
}

screen::Cell& FakeDisplay::at(int row, int column)
{
    if (row < 1 || row > size_.rows || column < 1 || column > size_.columns)
        throw std::logic_error("cell " + std::to_string(row) + "," + std::to_string(column) + " is off the screen");
    // Rows and columns count from 1: with 80 columns, row 2, column 3 is index 1 * 80 + 2 = 82.
    return cells_[static_cast<std::size_t>(row - 1) * static_cast<std::size_t>(size_.columns) +
        static_cast<std::size_t>(column - 1)];
}

screen::Cell FakeDisplay::cell(int row, int column) const
{
    return const_cast<FakeDisplay&>(*this).at(row, column);
}

void FakeDisplay::changed()
{
    ++unflushedChanges;
}

void FakeDisplay::writeCells(platform::CellPosition start, std::string_view characters, std::uint8_t attribute)
{
    if (characters.empty())
        throw std::logic_error("an empty run of cells");
    // On 80 columns, three characters from column 78 end at 80 and fit; four throw. A bad row or a
    // column below 1 throws at the first cell, so a rejected run changes nothing.
    if (start.column + static_cast<int>(characters.size()) - 1 > size_.columns)
        throw std::logic_error("a run of cells goes past the end of row " + std::to_string(start.row));
    for (std::size_t index = 0; index < characters.size(); ++index)
        at(start.row, start.column + static_cast<int>(index)) = {static_cast<std::uint8_t>(characters[index]),
            attribute};
    ++writes;
    cellsWritten += static_cast<int>(characters.size());
    changed();
}

void FakeDisplay::scrollUp(std::uint8_t attribute)
{
    const auto rowLength = static_cast<std::ptrdiff_t>(size_.columns);
    // The ranges overlap; a forward copy is right because the destination starts first.
    std::copy(cells_.begin() + rowLength, cells_.end(), cells_.begin());
    std::fill(cells_.end() - rowLength, cells_.end(), screen::Cell{' ', attribute});
    ++scrolls;
    changed();
}

void FakeDisplay::clear(std::uint8_t attribute)
{
    std::fill(cells_.begin(), cells_.end(), screen::Cell{' ', attribute});
    ++clears;
    changed();
}

void FakeDisplay::setCursorRecord(platform::CellPosition position)
{
    // Called for its bounds check alone, before the record changes.
    at(position.row, position.column);
    record = position;
    ++recordUpdates;
    changed();
}

void FakeDisplay::setCursorShape(platform::CursorShape newShape)
{
    shape = newShape;
    ++shapeChanges;
    changed();
}

void FakeDisplay::beep()
{
    ++beeps;
    changed();
}

void FakeDisplay::flush()
{
    ++flushes;
    unflushedChanges = 0;
}

void FakeDisplay::fill(char character, std::uint8_t attribute)
{
    // Not counted as a change, since this sets the scene for a test.
    std::fill(cells_.begin(), cells_.end(), screen::Cell{static_cast<std::uint8_t>(character), attribute});
}

std::string FakeDisplay::rowText(int row) const
{
    std::string text;
    for (int column = 1; column <= size_.columns; ++column)
        text.push_back(static_cast<char>(cell(row, column).character));
    return text;
}

std::string FakeDisplay::trimmedRow(int row) const
{
    std::string text = rowText(row);
    // On a blank row the search gives npos, and adding 1 wraps to 0, which erases everything.
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

}  // namespace kolla::testing
