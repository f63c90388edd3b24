#pragma once

#include <termios.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "platform/display.h"
#include "platform/linux/session_calls_linux.h"

namespace kolla::platform {

// Asks the terminal where its cursor is (ESC [ 6 n) and reads the answer,
// ESC [ row ; column R, with echo and line editing off while it comes. Keys
// typed meanwhile go back to the input queue in the order typed. Without an
// answer in time, one that comes late is taken from the queue before the
// terminal is given back.
class CursorQuery {
public:
    explicit CursorQuery(SessionCalls& calls) : calls_(calls) {}
    CursorQuery(const CursorQuery&) = delete;
    CursorQuery& operator=(const CursorQuery&) = delete;

    // Asks on `terminal`, whose modes are `found`; the caller puts them back.
    std::optional<CellPosition> ask(int terminal, const termios& found);
    // True while an unanswered question may still be answered.
    bool lateAnswerPossible() const { return lateAnswerPossible_; }
    // Waits for the late answer until lateAnswerLimit after the question at
    // most, with `modes` as the terminal's modes meanwhile, and drops it.
    void dropLateAnswer(int terminal, const termios& modes);

    // Late cursor reports are taken until this long after the question.
    static constexpr std::chrono::milliseconds answerTimeOut{500};
    static constexpr std::chrono::milliseconds lateAnswerLimit{1000};

private:
    struct Answer {
        std::optional<CellPosition> position;
        std::string received;
        std::size_t start = 0;
    };

    Answer readAnswer(int terminal, std::chrono::steady_clock::time_point deadline);
    std::string typedAround(int terminal, const Answer& answer);
    void pushBack(int terminal, std::string_view typed);

    SessionCalls& calls_;
    // Set when the question went unanswered.
    bool lateAnswerPossible_ = false;
    std::chrono::steady_clock::time_point askedAt_{};
};

}  // namespace kolla::platform
