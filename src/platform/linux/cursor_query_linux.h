#pragma once

#include <termios.h>

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/display.h"
#include "platform/linux/session_calls_linux.h"

namespace kolla::platform {

// The bytes without any cursor report ESC [ row ; column R: complete, or cut
// short by the next ESC or by the end. A lone ESC at the end is a key and stays.
std::string withoutCursorReports(std::string_view bytes);
// Where a cursor report that may still be arriving begins at the end of the
// bytes (a lone ESC, or ESC [ with digits and one ';' at most); the size
// when none does.
std::size_t unfinishedReport(std::string_view bytes);

// Asks the terminal where its cursor is (ESC [ 6 n) and reads the answer,
// ESC [ row ; column R, with echo and line editing off while it comes.
// Whether keys read can go back into the input queue is known before
// anything is read. Where they can, every cursor report among what the
// terminal sends, a second one, one cut short, one that comes late, is
// dropped, and the keys typed meanwhile go back in the order typed, each
// byte as it was typed: a line that Ctrl+D ended goes back with the Ctrl+D,
// and no byte becomes a signal or a line edit on its way back. At the run's
// end the reports that have come since are looked for once more; without
// an answer in time, that look waits for one until lateAnswerLimit after
// the question. Where keys cannot go back, the question is asked only while
// no key is waiting, only the answer is read, and the queue is left alone
// at the end.
class CursorQuery {
public:
    explicit CursorQuery(SessionCalls& calls) : calls_(calls) {}
    CursorQuery(const CursorQuery&) = delete;
    CursorQuery& operator=(const CursorQuery&) = delete;

    // Asks on `terminal`, whose modes are `found`; the caller puts them back.
    std::optional<CellPosition> ask(int terminal, const termios& found);
    // True when the input queue may hold reports that the end is to drop.
    bool reportsPossible() const { return asked_ && pushBackWorks_; }
    // Takes what the input queue holds, with `modes` as the terminal's modes
    // meanwhile, and puts back all but the cursor reports.
    void dropReports(int terminal, const termios& modes);

    static constexpr std::chrono::milliseconds answerTimeOut{500};
    static constexpr std::chrono::milliseconds lateAnswerLimit{1000};

private:
    // Reads onto `received` byte by byte, so that nothing after the answer is
    // taken, until a report completes it, the deadline has passed or the
    // bound is reached; the report, if one did. `alone`: also stops at the
    // first byte that cannot be part of a report.
    std::optional<CellPosition> readAnswer(int terminal, std::chrono::steady_clock::time_point deadline,
        std::string& received, bool alone = false);
    // Adds what has come and waits no longer.
    void readWaiting(int terminal, std::string& received);
    // With line editing on (as in `modes`, the modes in force), adds the
    // lines that are complete, each as typed; the rest stays in the queue.
    void readLines(int terminal, const termios& modes, std::string& received);
    // Puts `typed` back into the queue and `modes` back in force.
    void pushBack(int terminal, const termios& modes, std::string_view typed);

    SessionCalls& calls_;
    bool asked_ = false;
    bool answered_ = false;
    // Keys that cannot go back are better left in the queue, reports and all.
    bool pushBackWorks_ = false;
    // The start of a report that was still arriving when the wait ended.
    std::string unfinished_;
    std::chrono::steady_clock::time_point askedAt_{};
};

}  // namespace kolla::platform
