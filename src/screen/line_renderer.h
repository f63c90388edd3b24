#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "code_page/code_page_437.h"
#include "platform/display.h"
#include "screen/cell_grid.h"

namespace kolla::screen {

// For a terminal that takes no escape sequence (an editor's shell buffer, a
// serial console, a session log): the cells are kept as on any screen, and a
// row goes out as text, as it then stands, each time the cursor leaves it by
// a line break, a wrap or a scroll, its trailing blanks dropped and a line
// end after it. A move down to column 1 counts as line breaks, one for each
// row passed; every other move of the cursor, and a clear, only changes the
// cells. The bell goes out as BEL. Nothing sent is ever an escape sequence.
// The bytes gather in output() until the caller takes them.
class LineRenderer {
public:
    LineRenderer(platform::ScreenSize size, code_page::GlyphTable glyphs, std::string lineEnd,
        platform::CellPosition cursor);

    const CellGrid& grid() const { return grid_; }

    void writeCells(platform::CellPosition start, std::string_view characters, std::uint8_t attribute);
    void scrollUp(std::uint8_t attribute);
    void clear(std::uint8_t attribute);
    void beep();
    // Where the cursor now stands.
    void moveCursor(platform::CellPosition position);
    // The row that the cursor stands in, up to the cursor, without a line end.
    void finish();

    std::string& output() { return output_; }
    // What ends a line on this terminal.
    std::string_view lineEnd() const { return lineEnd_; }

private:
    void follow(platform::CellPosition position);
    void appendRow(int row);

    CellGrid grid_;
    code_page::GlyphTable glyphs_;
    std::string lineEnd_;
    std::string output_;
    // One past the last column after the last cell of a row was written.
    platform::CellPosition cursor_;
};

}  // namespace kolla::screen
