#pragma once

// A desktop terminal as the terminal of end-to-end tests: VTE, kitty or
// Alacritty in a window on a virtual X server of its own, started and
// driven by terminal_window.py. The program starts from a wrapper as in a
// tmux pane (tmux_harness.h); once it has ended the wrapper records how, the
// keys left in the input queue and the terminal's modes, and then asks the
// terminal where its cursor stands and whether it is shown. The terminal
// answers only after it has parsed every byte before the question, so that
// once the answer is in, the screen is final.

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "e2e/detached_run.h"
#include "e2e/tmux_harness.h"

namespace kolla::e2e {

enum class WindowKind { vte, kitty, alacritty };

const char* windowName(WindowKind kind);

// Why the terminal cannot run here (a package missing), or nothing.
std::optional<std::string> windowMissing(WindowKind kind);

struct WindowScreen {
    int columns = 0;
    int rows = 0;
    PaneCursor cursor;               // its visibility is not read here, see TerminalAnswers
    std::vector<std::string> cells;  // every row padded with blanks to the width
};

// What the terminal answered after the end: the cursor's position (CPR,
// 0-based here), and the cursor's visibility and autowrap where it answers
// a mode request (DECRQM).
struct TerminalAnswers {
    int x = -1;
    int y = -1;
    std::optional<bool> cursorVisible;
    std::optional<bool> autowrap;
};

class TerminalWindow {
public:
    TerminalWindow(WindowKind kind, int columns, int rows);
    ~TerminalWindow();
    TerminalWindow(const TerminalWindow&) = delete;
    TerminalWindow& operator=(const TerminalWindow&) = delete;

    void start(const Launch& launch);
    // True once the program has ended and the terminal has answered.
    bool waitUntilDone(std::chrono::milliseconds timeOut = std::chrono::seconds(60));
    int programPid(std::chrono::milliseconds timeOut = std::chrono::seconds(30));
    std::optional<ProgramEnd> programEnd() const;
    std::string modesBefore() const;
    std::string modesAfter() const;
    std::string typedAhead() const;
    // `stty size` ("rows columns") when the program started.
    std::string sizeAtStart() const;
    TerminalAnswers answers() const;
    // What the window's driver and the terminal wrote, and the answers as
    // received, for a failure's message.
    std::string log() const;

    // The screen's cells, or nothing for a terminal that cannot give them.
    std::optional<WindowScreen> screen();
    void resize(int columns, int rows);
    // Bytes sent as if typed on the keyboard.
    void type(const std::string& bytes);

private:
    std::string request(const std::string& words);

    WindowKind kind_;
    int columns_;
    int rows_;
    TemporaryDirectory control_;
    int driver_ = -1;
};

}  // namespace kolla::e2e
