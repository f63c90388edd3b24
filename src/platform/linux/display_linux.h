#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>

#include "platform/clock.h"
#include "platform/display.h"
#include "platform/linux/session_linux.h"
#include "screen/cell_grid.h"
#include "screen/line_renderer.h"
#include "screen/send_policy.h"
#include "screen/terminal_renderer.h"

namespace kolla::platform {

// The screen on Linux: the controlling terminal of the terminal session, so
// that standard output never carries screen text. Without a controlling
// terminal in the foreground nothing is shown and nothing kept: no one could
// see or read back the cells.
//
// The terminal is found on first use: its size (25 x 80 when it tells none),
// its character set (from the locale) and, asked with ESC [ 6 n, the cursor
// that the shell left. The cursor stays hidden from the run's start to its
// end, whatever shape is asked for, since a terminal does not tell its own;
// autowrap stays on, and the renderer switches it off only at the right
// edge. The session keeps the way back ready in between and takes the
// terminal again after a stop, and the next sending then draws the whole
// screen anew. The screen keeps the size it was found with; once the window
// has changed size, the next drawing shows the screen in the new window as
// the renderer fits it there. A terminal that takes no escape sequences (TERM unset, empty
// or "dumb") is asked nothing and gets the rows as lines of text.
//
// What the operations draw gathers until flush(), a beep, or until the send
// policy finds it due; then it goes to the terminal in one write that never
// waits: the terminal takes what it has room for, and the rest waits for the
// next try while the run goes on. Only where more than `unsentLimit` bytes
// wait at a try does the drawing wait for the terminal, so at most that and
// a piece wait unsent. flush(), a beep and the end wait until everything
// has gone.
class TerminalDisplay final : public Display {
public:
    static constexpr std::size_t unsentLimit = 64 * 1024;

    TerminalDisplay(TerminalSession& session, Clock& clock);
    ~TerminalDisplay();
    TerminalDisplay(const TerminalDisplay&) = delete;
    TerminalDisplay& operator=(const TerminalDisplay&) = delete;

    ScreenSize size() override;
    CellPosition cursorRecord() override;
    CursorShape cursorShape() override;
    bool gathers() override { return true; }
    // True while the cells reach a terminal; once connected, that stays so.
    bool visible() override;
    void writeCells(CellPosition start, std::string_view characters, std::uint8_t attribute) override;
    void scrollUp(std::uint8_t attribute) override;
    void clear(std::uint8_t attribute) override;
    void setCursorRecord(CellPosition position) override;
    void setCursorShape(CursorShape) override {}
    void startRun() override;
    void endRun() override;
    bool hasSpeaker() override;
    void beep() override;
    void flush() override;

private:
    void connect()
    {
        if (!connected_)
            connectToTerminal();
    }
    void connectToTerminal();
    void sendWhenDue();
    // Sends what the terminal takes now, waiting only while more than
    // `limit` bytes are left.
    void send(std::size_t limit = 0);
    std::string& output();
    // Draws anew after a continue or in a window of a new size; true when the
    // gathered bytes were dropped for it.
    bool followWindow(screen::TerminalRenderer& screen);
    // Gives the session a restore that leaves the cursor below everything
    // that the terminal may show once it has read all that it was sent, and
    // one for whatever part of it the terminal has read.
    void prepareRestore(const screen::TerminalRenderer& screen);
    // The same for lines of text: `restore` once the terminal has read everything.
    void prepareLineRestore(std::string_view restore);

    TerminalSession& session_;
    bool connected_ = false;
    bool inRun_ = false;
    ScreenSize size_{};
    CellPosition startCursor_{};
    CellPosition record_{};
    // The lowest window row that showed text at any point of the run.
    int lowestEver_ = 0;
    // The restore last prepared in the session, both kinds.
    std::string preparedRestore_;
    std::string preparedAfterDiscard_;
    // Only while the cells reach a terminal.
    std::variant<std::monostate, screen::TerminalRenderer, screen::LineRenderer> renderer_;
    screen::SendPolicy sendPolicy_;
};

// True for a TERM under which a terminal takes no escape sequences.
bool isDumbTerminal(const char* term);

}  // namespace kolla::platform
