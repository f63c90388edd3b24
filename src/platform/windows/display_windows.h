#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/display.h"
#include "platform/windows/session_windows.h"
#include "platform/windows/tone_worker_windows.h"
#include "screen/cell_grid.h"

namespace kolla::platform {

// The screen on Windows: the window of the console's screen buffer, reached
// through CONOUT$ even when standard output is redirected. The window's size,
// the cursor and the cursor's shape are read at construction. Without a
// console nothing is shown and nothing kept.
//
// The console session holds the way back that every end takes: the
// program's own end, the destructor, a break handler ending the process and
// a crash all come to restoreLocked() under the session's lock. Within the
// run a visible cursor waits for the run's end, where it shows at its record.
//
// Cells gather in a grid until flush(), or until a whole window has scrolled
// by; then the scrolls go out as one ScrollConsoleScreenBufferW and the
// changed cells with WriteConsoleOutputW, each byte as the glyph of code
// page 437, so that no byte is ever taken as a control code.
class ConsoleDisplay final : public Display {
public:
    explicit ConsoleDisplay(ConsoleSession& session);
    ~ConsoleDisplay();
    ConsoleDisplay(const ConsoleDisplay&) = delete;
    ConsoleDisplay& operator=(const ConsoleDisplay&) = delete;

    ScreenSize size() override { return size_; }
    CellPosition cursorRecord() override;
    CursorShape cursorShape() override { return found_; }
    bool gathers() override { return true; }
    bool visible() override { return grid_.has_value(); }
    void writeCells(CellPosition start, std::string_view characters, std::uint8_t attribute) override;
    void scrollUp(std::uint8_t attribute) override;
    void clear(std::uint8_t attribute) override;
    void setCursorRecord(CellPosition position) override;
    void setCursorShape(CursorShape shape) override;
    void startRun() override;
    void endRun() override;
    bool hasSpeaker() override { return output_ != nullptr; }
    void beep() override;
    void flush() override;

    // With the session's lock held: shows what was gathered and, within a
    // run, places the cursor at its record with the shape it had at the
    // start. Any thread, any number of times; nothing after the first.
    void restoreLocked() noexcept;

private:
    struct Change {
        int first = 0;  // the changed columns of a row; 0 for none
        int last = 0;
    };

    void endRunLocked(CursorShape shape);
    void send();
    void writeBlock(int firstRow, int lastRow, int firstColumn, int lastColumn);
    void change(int row, int first, int last);

    ConsoleSession& session_;
    void* output_ = nullptr;
    short left_ = 0;
    short top_ = 0;
    ScreenSize size_{};
    CellPosition start_{1, 1};
    CellPosition record_{1, 1};
    CursorShape found_{true, 25};
    // The shape last asked for, given at the run's end.
    CursorShape shape_{true, 25};
    bool inRun_ = false;
    std::optional<screen::CellGrid> grid_;
    std::vector<Change> changes_;
    int scrollsPending_ = 0;
    std::uint8_t scrollAttribute_ = 7;
    std::optional<std::uint8_t> clearPending_;
    ToneWorker tones_;
};

}  // namespace kolla::platform
