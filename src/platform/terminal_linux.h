#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/cell_grid.h"
#include "platform/clock.h"
#include "platform/display.h"
#include "platform/send_policy.h"
#include "platform/terminal_renderer.h"

namespace kolla::platform {

// The screen on Linux: the controlling terminal, opened as /dev/tty, so that
// standard output never carries screen text. Without a controlling terminal
// in the foreground nothing is shown and nothing kept: no one could see or
// read back the cells.
//
// The terminal is found on first use: its size (25 x 80 when it tells none)
// and, asked with ESC [ 6 n, the cursor that the shell left. Hiding the
// cursor starts the run: echo off (typed keys stay queued for the shell).
// Showing the cursor again ends it: the cursor is placed at the cursor
// record, autowrap is on (the renderer switches it off at the right edge)
// and the terminal's modes are those that were found. Should the process
// die by a signal in between, the restore registered through
// setEmergencyRestore does the same from data prepared in advance; a stop by
// Ctrl+Z does it too, and when the process continues the run's mode comes
// back and the next sending draws the whole screen anew.
//
// What the operations draw gathers until flush(), a beep, or until the send
// policy finds it due; then it goes to the terminal in one write.
class TerminalDisplay final : public Display {
public:
    explicit TerminalDisplay(Clock& clock);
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
    void setCursorShape(CursorShape shape) override;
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
    void startRun();
    void endRun();
    void sendWhenDue();
    void send();

    int terminal_ = -1;
    bool connected_ = false;
    bool inRun_ = false;
    ScreenSize size_{};
    CellPosition startCursor_{};
    CellPosition record_{};
    // The cursor record that the emergency restore would place the cursor at.
    CellPosition preparedRecord_{};
    // Only while the cells reach a terminal.
    std::optional<TerminalRenderer> renderer_;
    SendPolicy sendPolicy_;
};

}  // namespace kolla::platform
