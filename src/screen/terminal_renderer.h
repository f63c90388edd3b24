#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "code_page/code_page_437.h"
#include "platform/display.h"
#include "screen/cell_grid.h"

namespace kolla::screen {

struct RendererOptions {
    // What goes out for each byte of a cell: its glyph in the terminal's
    // character set.
    code_page::GlyphTable glyphs = code_page::utf8Glyphs();
    // False when the terminal's output processing turns CR into something
    // else; the renderer then never relies on CR to reach column 1.
    bool carriageReturnReturns = true;
    // True when the output processing sends a line feed as CR LF, so that a
    // line feed alone reaches column 1 of the next row.
    bool lineFeedReturns = false;
};

// Turns display operations into the bytes that make an ANSI terminal show
// the same cells, and keeps those cells. The renderer places every run
// itself; it moves the cursor only where a run does not continue where the
// last one ended, and by the shortest sequence that gets it there. Autowrap
// is switched off only for a run that ends in the last column, where a
// terminal would otherwise wrap, or at the bottom-right cell scroll, by
// itself; elsewhere it stays on, since some terminals draw far more slowly
// without it. Scrolling uses the terminal's own line feed at the bottom row,
// so rows scrolled off the top go into the terminal's scroll-back. The bytes
// gather in output() until the caller takes them.
class TerminalRenderer {
public:
    // The cells before `knownFrom` show what was on the screen before.
    TerminalRenderer(platform::ScreenSize size, RendererOptions options, platform::CellPosition knownFrom = {1, 1});

    const CellGrid& grid() const { return grid_; }
    platform::ScreenSize window() const { return window_; }
    // Where a cell shows in the window, clamped to the window.
    platform::CellPosition windowPosition(platform::CellPosition cell) const;

    void writeCells(platform::CellPosition start, std::string_view characters, std::uint8_t attribute);
    void scrollUp(std::uint8_t attribute);
    void clear(std::uint8_t attribute);
    void beep();
    // The modes of the run: cursor hidden, and every row taking part in
    // scrolling, whatever region an earlier program left set. Setting the
    // region moves the cursor, so its place is unknown after.
    void hideCursor();
    static constexpr std::string_view runModes = "\x1b[?25l\x1b[r";
    // Moves the hidden cursor, such as back to where the run found it.
    void placeCursor(platform::CellPosition position) { moveTo(windowPosition(position)); }
    // The modes as a shell expects them: the whole screen scrolling,
    // autowrap on, the cursor shown at `position`.
    void showCursor(platform::CellPosition position);

    // Draws every known cell anew, with the modes of the run, on a terminal
    // that others have written to meanwhile; the cells that were there before
    // the program and never changed stay as the terminal shows them. What was
    // gathered and not taken yet is dropped: the cells hold it.
    void redraw();
    // The terminal's window has taken a new size and shows anything: it is
    // cleared and the cells are drawn anew as they fit, with the row of
    // `cursor` in sight.
    void resize(platform::ScreenSize window, platform::CellPosition cursor);

    // The bytes for a terminal left in any state: they end a half-sent
    // sequence, let the whole screen scroll, switch autowrap on and show the
    // cursor at `position`.
    static std::string restoreSequence(platform::CellPosition position);
    // The same with the cursor in column 1 of the first row below window row
    // `lowest` and not above the row of `cursor`, and the rows from there
    // down erased; below the bottom row it takes a line feed there, which
    // scrolls the window once.
    std::string restoreBelow(int lowest, platform::CellPosition cursor) const;

    // The lowest window row that shows text (0 for none) once the terminal
    // has read all of the output so far. Cells from before the program count
    // as text.
    int lowestText() const { return lowestText_; }
    // The lowest window row that showed text at any point of the output
    // since the last mark: a terminal that has read only part of it shows
    // nothing lower.
    int lowestSinceMark() const { return lowestSinceMark_; }
    // The terminal has been sent everything so far.
    void markSent() { lowestSinceMark_ = lowestText_; }

    std::string& output() { return output_; }

private:
    // Writes a run of one row that starts at `start` (a window position), as
    // the cells hold it, as far as it fits the window.
    void drawRun(platform::CellPosition start, std::string_view characters, std::uint8_t attribute);
    // Draws the known cells of a row of the cells where it shows.
    void drawRow(int row);
    // Scrolls the window until the row of the cells shows in it, or draws
    // it anew from that row down where the row lies above the window.
    void bringIntoSight(int row);
    void moveTo(platform::CellPosition target);
    // From the cursor's row to column 1 of the next one, scrolling at the bottom row.
    void nextRow();
    // The bytes that reach column 1 of the next row; none where the output
    // processing leaves neither CR nor a line feed that returns.
    std::string_view lineBreak() const;
    void useAutowrap(bool wanted);
    void useAttribute(std::uint8_t attribute);
    void appendGlyphs(std::string_view characters);
    // The output now leaves text on window row `row`, or none at all below
    // `row` (0 after a clear); the window scrolls once.
    void textOn(int row);
    void textBelowNone(int row);
    void windowScrolled();
    // The lowest window row that shows a known cell with text or a cell
    // from before the program.
    int scanLowestText() const;

    CellGrid grid_;
    platform::ScreenSize window_;
    // The window row of the cells' first row, less one: the cells' row r
    // shows in the window's row r + offset_.
    int offset_ = 0;
    RendererOptions options_;
    std::string output_;
    // What is known about the terminal's cursor. After a run that ends in
    // the last column the column is not trusted: terminals differ there.
    platform::CellPosition cursor_{};
    bool rowKnown_ = false;
    bool columnKnown_ = false;
    // The attribute that the terminal draws with, -1 while unknown.
    int attribute_ = -1;
    // The terminal's autowrap mode. It is only ever relied on to be off, so
    // an unknown mode is left alone until a run needs it off.
    enum class Autowrap { unknown, on, off };
    Autowrap autowrap_ = Autowrap::unknown;
    int lowestText_ = 0;
    int lowestSinceMark_ = 0;
};

}  // namespace kolla::screen
