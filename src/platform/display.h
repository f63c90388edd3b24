#pragma once

#include <cstdint>
#include <string_view>

namespace kolla::platform {

// A cell of the screen, 1-based: row 1 is the top row, column 1 the left one.
struct CellPosition {
    int row = 1;
    int column = 1;

    friend bool operator==(CellPosition, CellPosition) = default;
};

struct ScreenSize {
    int rows = 25;
    int columns = 80;

    friend bool operator==(ScreenSize, ScreenSize) = default;
};

// The look of the cursor. The console only hides it and later gives back the
// shape it found; what `lines` means (scan lines of a block, a terminal's
// cursor style) is the display's own business.
struct CursorShape {
    bool visible = true;
    std::uint16_t lines = 0;

    friend bool operator==(CursorShape, CursorShape) = default;
};

inline constexpr CursorShape hiddenCursor{false, 0};

// A character-cell text screen as the console drives it. The console keeps
// the cursor, the deferred wrap and the tab stops itself; the display only
// carries out operations on its cells, each taking effect at once, and shows
// the result. A display may gather what it shows until flush(). The console
// flushes at the end of every operation of its own, unless the display
// gathers: then only where the program may wait and at the end.
//
// The console draws between startRun() and endRun(). The display takes the
// screen over for the run and keeps the way back ready throughout, so that
// an end of the process that never reaches endRun() finds it too.
class Display {
public:
    // Read once at set-up.
    virtual ScreenSize size() = 0;
    // Where the cursor stood when the program started.
    virtual CellPosition cursorRecord() = 0;
    virtual CursorShape cursorShape() = 0;
    // True when showing costs a system call or more, so that what several
    // operations draw had better go out together. Such a display sends on
    // its own once much has gathered or the oldest part has waited a few
    // milliseconds; everything else waits for flush().
    virtual bool gathers() = 0;
    // False when nothing done to the cells can ever be seen, as when there
    // is no terminal to show them on; the console then leaves its drawing
    // out and keeps only the tests that every print item makes. Read once
    // at set-up.
    virtual bool visible() = 0;

    // Writes one byte per cell from `start` to the right, all with the same
    // attribute. The run never goes past the end of the row.
    virtual void writeCells(CellPosition start, std::string_view characters, std::uint8_t attribute) = 0;
    // Rows 2 to the last move up by one, row 1 is lost, the bottom row is
    // filled with blanks of the given attribute.
    virtual void scrollUp(std::uint8_t attribute) = 0;
    // Fills every cell with a blank of the given attribute.
    virtual void clear(std::uint8_t attribute) = 0;
    // The display's record of the cursor: where the cursor will show once it
    // is visible again. It does not move a hidden cursor.
    virtual void setCursorRecord(CellPosition position) = 0;
    virtual void setCursorShape(CursorShape shape) = 0;

    // The run's start: from here on the display may change what the screen's
    // owner set up, such as its modes.
    virtual void startRun() = 0;
    // The run's end: shows everything drawn and gives the screen back as the
    // run found it, the cursor at its record. Nothing before the start.
    virtual void endRun() = 0;

    // False when no tone can be played; beeps are then skipped, unqueued.
    virtual bool hasSpeaker() = 0;
    // Starts one tone; the console keeps the queue and its timing.
    virtual void beep() = 0;

    // Shows everything done so far.
    virtual void flush() = 0;

protected:
    ~Display() = default;
};

}  // namespace kolla::platform
