#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/display.h"
#include "screen/cell_grid.h"
#include "support/value_printers.h"

namespace kolla::testing {

// A screen in memory: a plain grid of cells (character byte and attribute),
// the cursor record, the cursor shape and a count of every operation. An
// operation outside the grid throws std::logic_error, which fails the test
// that caused it.
class FakeDisplay final : public platform::Display {
public:
    explicit FakeDisplay(platform::ScreenSize size = {25, 80}, platform::CellPosition cursor = {1, 1});

    platform::ScreenSize size() override { return size_; }
    platform::CellPosition cursorRecord() override { return record; }
    platform::CursorShape cursorShape() override { return shape; }
    bool gathers() override { return gathering; }
    bool visible() override { return showing; }
    void writeCells(platform::CellPosition start, std::string_view characters, std::uint8_t attribute) override;
    void scrollUp(std::uint8_t attribute) override;
    void clear(std::uint8_t attribute) override;
    void setCursorRecord(platform::CellPosition position) override;
    void setCursorShape(platform::CursorShape newShape) override;
    void startRun() override { ++runStarts; }
    void endRun() override { ++runEnds; }
    bool hasSpeaker() override { return speaker; }
    void beep() override;
    void flush() override;

    // What the program finds on the screen: every cell set to this.
    void fill(char character, std::uint8_t attribute);
    screen::Cell cell(int row, int column) const;
    // The character bytes of one row, and the same without trailing blanks.
    std::string rowText(int row) const;
    std::string trimmedRow(int row) const;
    // Every operation that changes what the screen shows.
    int changes() const { return writes + scrolls + clears + recordUpdates + shapeChanges + beeps; }

    platform::CellPosition record;
    platform::CursorShape shape{true, 0x0607};
    bool speaker = true;
    // Set before the console's set-up: the console then flushes only where
    // the program may wait and at the end.
    bool gathering = false;
    // Cleared before the set-up: a screen that nobody can see.
    bool showing = true;

    int writes = 0;
    int cellsWritten = 0;
    int scrolls = 0;
    int clears = 0;
    int recordUpdates = 0;
    int shapeChanges = 0;
    int beeps = 0;
    int flushes = 0;
    int runStarts = 0;
    int runEnds = 0;
    // Changes made since the last flush.
    int unflushedChanges = 0;

private:
    screen::Cell& at(int row, int column);
    void changed();

    platform::ScreenSize size_;
    std::vector<screen::Cell> cells_;
};

}  // namespace kolla::testing
