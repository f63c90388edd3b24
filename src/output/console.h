#pragma once

#include <cstdint>
#include <string_view>

#include "output/number_format.h"
#include "output/output_channel.h"
#include "output/print_checks.h"
#include "output/tone_queue.h"
#include "platform/clock.h"
#include "platform/display.h"

namespace kolla {

// The screen as an output channel: a character-cell grid with its own
// cursor. Every item passes the fit test (an item that fits into a row but
// not into the rest of this one starts on the next row), wraps at the right
// edge and scrolls at the bottom; a wrap after the last cell of the bottom
// row defers its scroll until something more is written. A few control bytes
// act on the screen; every other byte shows as its glyph. On a display that
// nobody can see, an item makes its tests and draws nothing.
class Console final : public OutputChannel {
public:
    Console(platform::Display& display, platform::Clock& clock, PrintChecks& checks);

    // Takes over the display's size and cursor and starts the display's run;
    // clears nothing; hides the cursor.
    void setUp();

    void printText(std::string_view text) override;
    void printNumber(float value) override;
    void endLine() override;
    // Writes bytes at the cursor without the break check and the fit test.
    void writeText(std::string_view text);

    // Shows everything written so far. A display that gathers is flushed
    // here, by the tone queue before it waits for a tone to end, and at the
    // end (restoreCursor); the program calls this before anything that may
    // wait, a read or an open included.
    void flush();

    // Waits until every queued beep has sounded, or until a break request.
    void waitForTones();
    // Gives the display's cursor back its start-up shape at the console's
    // cursor and ends the display's run.
    void restoreCursor();
    // The cursor stands in column 1, where a line of text of the host's own
    // would start a row of its own.
    bool atLineStart() const { return column_ == 1; }

private:
    void operationDone();
    void placeItem(std::string_view text);
    void writeBytes(std::string_view text);
    void writeRun(std::string_view characters);
    void writeTab(bool moreBytesFollow);
    void wrap(bool anythingRemains);
    void lineBreak();
    void scroll();
    void moveRight();
    void moveLeft();
    void updateCursorRecord();

    platform::Display& display_;
    PrintChecks& checks_;
    NumberFormatter numbers_;

    // The cursor record is read right after the column changed; row and
    // column lie apart so that it is not read in one wide load, which would
    // have to wait for the narrow store of the column.
    int row_ = 1;
    int rows_ = 25;
    int column_ = 1;
    int columns_ = 80;
    // Set after the last cell of the bottom row was written and the scroll
    // that this calls for has not been made yet; the cursor then counts as
    // standing at column 1 of the bottom row.
    bool wrapPending_ = false;
    std::uint8_t attribute_ = 7;
    platform::CursorShape startShape_{};
    // The display sends only when flushed or by its own bounds.
    bool gathering_ = false;
    // Cleared for a display that nobody can see: the cursor, the fit test,
    // wraps, scrolls, control bytes and tones would change nothing there.
    bool drawing_ = true;

    ToneQueue tones_;
};

}  // namespace kolla
