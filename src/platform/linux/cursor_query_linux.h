#pragma once

#include <termios.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/display.h"
#include "platform/linux/session_calls_linux.h"

namespace kolla::platform {

// The place that a cursor report ESC [ row ; column R ending the bytes gives:
// both numbers there, of at most five digits each.
std::optional<CellPosition> reportAtEnd(std::string_view bytes);

// Asks the terminal where its cursor is (ESC [ 6 n) and takes the answer,
// ESC [ row ; column R, out of the input queue, leaving typed keys where
// the kernel keeps them.
//
// Line editing is never switched: Linux makes a pending half line a
// finished one at every change of it, out of reach of the editing keys that
// follow. Nor are the signal keys, the quoting key or the end-of-file key
// touched. For the answer, echo goes off and its last byte, R, is made a
// line end, so that it finishes a line of its own: a read takes that line
// and nothing typed after it. What comes before the report on it is the half
// line that the user was typing, with the kernel's editing applied; it goes
// back at once, each byte quoted, so that none of it becomes a signal or an
// edit on its way back. Lines that end before the answer, by Enter, Ctrl+D
// or an R typed, go back with it, each with its own end.
//
// The question is asked only where all of that can be given back: the
// kernel lets keys be put back, and no finished line is waiting (it would
// come before the answer and have to be read). Otherwise the caller starts
// from a place of its own. An answer that has not come in time leaves R a
// line end for the run; at the run's end the lines are read once more, the
// report dropped and the rest put back.
class CursorQuery {
public:
    explicit CursorQuery(SessionCalls& calls) : calls_(calls) {}
    CursorQuery(const CursorQuery&) = delete;
    CursorQuery& operator=(const CursorQuery&) = delete;

    // Asks on `terminal`, whose modes are `found`; the caller puts them back.
    std::optional<CellPosition> ask(int terminal, const termios& found);
    // The run's modes `run`, with R still a line end while an answer may come.
    termios duringRun(termios run) const;
    // True when an answer was asked for and has not come.
    bool answerOutstanding() const { return outstanding_; }
    // With `inForce` the terminal's modes, takes the lines that have come
    // while an answer is outstanding; once it is there, or lateAnswerLimit
    // after the question, drops it, puts back what was typed around it and
    // returns true: R is no line end any more. `atEnd`: the run ends, and
    // the answer is waited for until that limit.
    bool followAnswer(int terminal, const termios& inForce, bool atEnd);
    // Ctrl+C has discarded the keys typed ahead: so are those read.
    void discardHeld() { heldSize_.store(0); }
    // For a signal that ends the process while keys are read: what was read
    // and not given back yet goes back, for the modes `found`.
    void giveBackHeld(int terminal, const termios& found) noexcept;

    static constexpr std::chrono::milliseconds answerTimeOut{500};
    static constexpr std::chrono::milliseconds lateAnswerLimit{1000};
    // The kernel's input queue: 4,095 bytes of a line, and one more byte in
    // place of the last where a line fills it.
    static constexpr std::size_t queueSize = 4096;

private:
    struct Taken {
        bool answered = false;
        // Where the answer gave a usable place.
        std::optional<CellPosition> position;
    };

    // With line editing on, reads one finished line onto what is held; false
    // when none could be read.
    bool readLine(int terminal);
    // Without line editing, reads one byte onto what is held.
    bool readByte(int terminal);
    // Whether what is held ends in a report that starts after the last one
    // taken and on the last line read; the report is then taken off.
    Taken takeReport();
    void hold(std::string_view bytes, bool endsLine);
    // Puts what is held back into the queue, as much as it has room for,
    // then `inForce` in force again.
    void giveBack(int terminal, const termios& inForce) noexcept;

    SessionCalls& calls_;
    termios found_{};
    std::atomic<bool> outstanding_{false};
    // Where a report taken off may begin at the earliest: the last line's
    // start, or the end of the last report taken.
    std::size_t lineStart_ = 0;
    // The last line read filled the queue.
    bool wholeQueue_ = false;
    int emptyLines_ = 0;
    // The slot of c_cc made R for the answer.
    int lineEndSlot_ = -1;
    std::chrono::steady_clock::time_point askedAt_{};
    // What was read and is to go back; a byte marked `ends_` goes back
    // unquoted, as the end of its line. The size is what a signal sees.
    std::array<char, 2 * queueSize> held_{};
    std::array<bool, 2 * queueSize> ends_{};
    std::atomic<std::size_t> heldSize_{0};
};

}  // namespace kolla::platform
