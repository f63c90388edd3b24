#pragma once

#include <termios.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/common/session_break_hooks.h"
#include "platform/display.h"
#include "platform/host_files.h"
#include "platform/linux/cursor_query_linux.h"
#include "platform/linux/input_terminals_linux.h"
#include "platform/linux/session_calls_linux.h"
#include "platform/linux/signal_hooks_linux.h"

namespace kolla::platform {

// Where the terminal session stands. Only transition() moves it.
//   idle     the terminal as it was found; nothing to give back
//   asking   the cursor query: echo off for a moment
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

// What uses the session from a thread of its own while the run goes on, and
// hands it back to the thread that asks, for good, on request.
class SessionSharer {
public:
    virtual void returnSession() = 0;

protected:
    ~SessionSharer() = default;
};

// The controlling terminal for the life of the process: the one /dev/tty
// descriptor, the modes found at start and those of the run, and the one
// routine that gives all of it back (with the raw mode of every input
// terminal), which every end takes: a normal end, a run-time error and a
// fatal report (through end()), a signal that ends the process, a fault of
// the program, an exit() from anywhere, and Ctrl+Z, after which a continue
// takes the terminal again. The signal hooks call the on...() handlers; a
// second break request while the first is pending ends the process.
class TerminalSession {
public:
    explicit TerminalSession(SessionCalls& calls = systemSessionCalls());
    ~TerminalSession();
    TerminalSession(const TerminalSession&) = delete;
    TerminalSession& operator=(const TerminalSession&) = delete;

    SessionState state() const { return state_.load(); }

    // The signal handlers: installed once, removed with the previous ones back.
    void installHandlers() { hooks_.install(*this); }
    void removeHandlers() { hooks_.remove(*this); }
    // True once for every recorded break request; the request is cleared.
    bool takeBreakRequest() { return breakRequest_.take(); }
    bool hasBreakRequest() const { return breakRequest_.pending(); }
    bool endingByBreak() const { return breakRequest_.taken(); }
    // Drops keys typed ahead and not read yet.
    void discardTypeAhead();

    // True when /dev/tty is the terminal of the foreground, so that it can
    // be drawn on; it is opened once, and its modes read, on the first call.
    bool connect();
    std::optional<ScreenSize> windowSize();
    // The modes found at start (valid once connect() returned true).
    const termios& foundModes() const { return found_; }
    // The modes of the run, made from those found.
    static termios runModes(termios found);

    // The cursor query, in the asking state.
    std::optional<CellPosition> askCursor();

    // The run's modes: no echo, no flow control. `resumeBytes` are sent when
    // a continue takes the terminal again, `restoreBytes` (and later those
    // of prepareRestore) whenever the terminal is given back.
    void startRun(std::string_view resumeBytes, std::string_view restoreBytes);
    // A terminal that reads nothing must not hold an end: the restore waits
    // for room only `restoreWait`; then what the terminal has not read yet
    // is discarded and `afterDiscard` goes out instead, bytes that are right
    // whatever part of the output the terminal shows.
    void prepareRestore(std::string_view restoreBytes, std::string_view afterDiscard);
    void prepareRestore(std::string_view restoreBytes) { prepareRestore(restoreBytes, restoreBytes); }
    // Sends to the terminal without waiting; how much it took, possibly 0,
    // and nothing when it has gone away.
    std::optional<std::size_t> writeSome(std::string_view bytes);
    // Waits until the terminal takes bytes again.
    void waitUntilWritable();
    // While the cursor's answer is outstanding, takes it once it has come;
    // cheap otherwise, for every sending.
    void followLateAnswer();
    // True once after a continue during the run: the screen is to be drawn anew.
    bool takeRedrawWanted();
    // True once after the window changed size; resizeNoted() only looks.
    bool takeResized();
    bool resizeNoted() const { return resized_.load(std::memory_order_relaxed); }
    // The normal end: an answer that came late is dropped,
    // `finalBytes` leave the screen for the shell, and everything is given
    // back; `afterDiscard` stands in for them where the terminal does not
    // take them in time.
    void end(std::string_view finalBytes, std::string_view afterDiscard);
    void end(std::string_view finalBytes) { end(finalBytes, finalBytes); }

    // Raw input for a terminal read as an input file; given back at close
    // and at every end, taken again after a continue.
    HostResult<void> setRawInput(int descriptor)
    {
        takeBack();
        return inputs_.setRaw(descriptor);
    }
    HostResult<void> restoreRawInput(int descriptor)
    {
        takeBack();
        return inputs_.restore(descriptor);
    }

    // A thread that draws the run holds the session (and takes its signals)
    // meanwhile; the calls above that the run's own thread makes take the
    // session back first, since they change what the signal path gives back.
    void shareWith(SessionSharer* sharer) { sharer_ = sharer; }

    // What the signal handlers do.
    void onInterrupt(int signal) noexcept;
    void onTermination(int signal) noexcept;
    void onFault(int signal) noexcept;
    void onStop(int signal) noexcept;
    void onContinue(int signal) noexcept;
    // The window's new size is read where the screen is drawn next.
    void onResize(int signal) noexcept;
    void onExit() noexcept;

    // How long each of the restore's two tries waits for the terminal to take it.
    static constexpr std::chrono::milliseconds restoreWait{250};
    static constexpr std::chrono::milliseconds answerTimeOut = CursorQuery::answerTimeOut;
    static constexpr std::chrono::milliseconds lateAnswerLimit = CursorQuery::lateAnswerLimit;

private:
    struct Bytes {
        std::array<char, 64> bytes{};
        std::size_t size = 0;

        std::string_view view() const { return {bytes.data(), size}; }
    };
    struct Record {
        Bytes restore;
        Bytes afterDiscard;
    };

    void takeBack()
    {
        if (sharer_ != nullptr)
            sharer_->returnSession();
    }
    bool transition(SessionEvent event, SessionState* before = nullptr) noexcept;
    bool open();
    void giveBack(SessionState before, std::string_view head = {}, bool keysBack = true) noexcept;
    void takeAgain() noexcept;
    void endBy(int signal) noexcept;
    static void fill(Bytes& record, std::string_view bytes) noexcept;

    SessionCalls& calls_;
    SignalHooks hooks_{calls_};
    CursorQuery query_{calls_};
    InputTerminals inputs_{calls_};
    std::atomic<SessionState> state_{SessionState::idle};
    BreakRequest breakRequest_;
    std::atomic<bool> redrawWanted_{false};
    std::atomic<bool> resized_{false};
    int terminal_ = -1;
    bool opened_ = false;
    bool foreground_ = false;
    termios found_{};
    termios run_{};
    // The restore bytes, double-buffered: the main flow fills the spare one
    // and then switches, so that a signal always finds a complete record.
    std::array<Record, 2> restore_{};
    std::atomic<int> currentRestore_{0};
    Bytes resume_{};
    SessionSharer* sharer_ = nullptr;
};

}  // namespace kolla::platform
