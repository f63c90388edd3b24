#pragma once

#include <signal.h>
#include <termios.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/display.h"
#include "platform/host_files.h"
#include "platform/linux/session_calls_linux.h"

namespace kolla::platform {

// Where the terminal session stands. Only transition() moves it.
//   idle     the terminal as it was found; nothing to give back
//   asking   the cursor query: echo and line editing off for a moment
//   running  the run's modes and screen
//   stopped  given back for Ctrl+Z; a continue takes it again
//   ending   given back for good, or being given back
enum class SessionState : std::uint8_t { idle, asking, running, stopped, ending };

enum class SessionEvent : std::uint8_t {
    ask,       // idle -> asking
    answered,  // asking -> idle
    start,     // idle -> running
    stop,      // running -> stopped
    resume,    // stopped -> running
    end,       // asking, running or stopped -> ending
    release,   // ending -> idle, once a normal end has given everything back
};

// The state that an event leads to, or none where the event does not apply.
std::optional<SessionState> stateAfter(SessionState state, SessionEvent event);

// The controlling terminal for the life of the process: the one /dev/tty
// descriptor, the modes found at start and those of the run, the raw mode of
// every terminal read as an input file, the signal handlers, and the one
// routine that gives all of it back, which every end takes: a normal end, a
// run-time error and a fatal report (through end()), a signal that ends the
// process, a fault of the program, an exit() from anywhere, and Ctrl+Z,
// after which a continue takes the terminal again.
//
// The signals: SIGINT records the break request, a second one while the
// first is pending ends the process; SIGTERM, SIGHUP and the other signals
// that end a process by default give the terminal back and then end it by
// that signal; SIGPIPE and SIGXFSZ are ignored, so that a failing write
// reports its error; a signal ignored by the parent stays ignored.
class TerminalSession {
public:
    explicit TerminalSession(SessionCalls& calls = systemSessionCalls());
    ~TerminalSession();
    TerminalSession(const TerminalSession&) = delete;
    TerminalSession& operator=(const TerminalSession&) = delete;

    SessionState state() const { return state_.load(); }

    // The signal handlers: installed once, removed with the previous ones back.
    void installHandlers();
    void removeHandlers();
    // True once for every recorded break request; the request is cleared.
    bool takeBreakRequest();
    // Drops keys typed ahead and not read yet.
    void discardTypeAhead();

    // True when /dev/tty is the terminal of the foreground, so that it can
    // be drawn on; it is opened once, and its modes read, on the first call.
    bool connect();
    std::optional<ScreenSize> windowSize();
    // The modes found at start (valid once connect() returned true).
    const termios& foundModes() const { return found_; }

    // Asks the terminal where its cursor is (ESC [ 6 n), with echo and line
    // editing off while it answers. Keys typed meanwhile go back to the
    // input queue. Without an answer in time, one that comes late is
    // dropped at the end.
    std::optional<CellPosition> askCursor();

    // The run's modes: no echo, no flow control. `resumeBytes` are sent when
    // a continue takes the terminal again, `restoreBytes` (and later those
    // of prepareRestore) whenever the terminal is given back.
    void startRun(std::string_view resumeBytes, std::string_view restoreBytes);
    void prepareRestore(std::string_view restoreBytes);
    // Sends to the terminal; how much went, none when it has gone away.
    std::optional<std::size_t> writeSome(std::string_view bytes);
    // True once after a continue during the run: the screen is to be drawn anew.
    bool takeRedrawWanted();
    // The normal end: a late cursor report is dropped, `finalBytes` leave the
    // screen for the shell, and everything is given back.
    void end(std::string_view finalBytes);

    // Raw input for a terminal read as an input file: bytes come one by
    // one, unechoed and untranslated. Given back at close and at every end;
    // taken again after a continue.
    HostResult<void> setRawInput(int descriptor);
    // The input terminal's modes as found; nothing for any other descriptor.
    HostResult<void> restoreRawInput(int descriptor);

    // What the signal handlers do, for the session that installed them.
    void onInterrupt(int signal) noexcept;
    void onTermination(int signal) noexcept;
    void onFault(int signal) noexcept;
    void onStop(int signal) noexcept;
    void onContinue(int signal) noexcept;
    void onExit() noexcept;

    // Late cursor reports are taken until this long after the question.
    static constexpr std::chrono::milliseconds answerTimeOut{500};
    static constexpr std::chrono::milliseconds lateAnswerLimit{1000};

private:
    struct Record {
        std::array<char, 64> bytes{};
        std::size_t size = 0;
    };
    struct RawInput {
        std::atomic<int> descriptor{-1};
        termios found{};
        termios raw{};
    };

    bool transition(SessionEvent event, SessionState* before = nullptr) noexcept;
    void giveBack(SessionState before) noexcept;
    void takeAgain() noexcept;
    void endBy(int signal) noexcept;
    bool writeAll(const char* bytes, std::size_t size) noexcept;
    void fill(Record& record, std::string_view bytes) noexcept;
    struct Answer;
    Answer readAnswer(std::chrono::steady_clock::time_point deadline);
    std::string typedAround(const Answer& answer);
    void pushBack(std::string_view typed);
    void dropLateAnswer();
    void install(int signal, void (*handler)(int), struct sigaction& previous, int flags);

    SessionCalls& calls_;
    std::atomic<SessionState> state_{SessionState::idle};
    std::atomic<bool> breakRequested_{false};
    std::atomic<bool> redrawWanted_{false};
    int terminal_ = -1;
    bool opened_ = false;
    bool foreground_ = false;
    termios found_{};
    termios run_{};
    // The restore bytes, double-buffered: the main flow fills the spare one
    // and then switches, so that a signal always finds a complete record.
    std::array<Record, 2> restore_{};
    std::atomic<int> currentRestore_{0};
    Record resume_{};
    std::array<RawInput, 8> rawInputs_{};
    // Set when the cursor query went unanswered.
    bool lateAnswerPossible_ = false;
    std::chrono::steady_clock::time_point askedAt_{};

    bool installed_ = false;
    // The dispositions found, by signal number, for those that were changed.
    std::array<struct sigaction, NSIG> previous_{};
    std::array<bool, NSIG> replaced_{};
};

}  // namespace kolla::platform
