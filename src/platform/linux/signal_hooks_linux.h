#pragma once

#include <signal.h>

#include <array>
#include <cstddef>

#include "platform/linux/session_calls_linux.h"

namespace kolla::platform {

class TerminalSession;

// The signals whose handlers change the session's state.
sigset_t sessionSignals();
// Those and the window's new size: every signal that the session handles,
// which a thread that draws the run takes for all the others.
sigset_t drawingSignals();
// Ctrl+Z alone, held back while the terminal's modes are changed for a moment.
sigset_t stopSignal();

// Holds signals back while the main flow changes what the handlers read.
class SignalsHeld {
public:
    SignalsHeld(SessionCalls& calls, sigset_t signals);
    ~SignalsHeld();
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

private:
    SessionCalls& calls_;
    sigset_t previous_{};
};

// Ends the process by the signal with its default action, as an interrupted
// or killed program ends, so that a shell loop around the program stops too;
// the status of a process that signal ended is the fallback. Only a fake of
// the calls comes back.
void endProcessBy(SessionCalls& calls, int signal) noexcept;

// Stops the process by the signal's default action, and puts the handler
// back once the process continues.
void stopByDefaultAction(SessionCalls& calls, int signal) noexcept;

// The signal dispositions of the terminal session. SIGINT records the break
// request; SIGTERM, SIGHUP and the other signals whose default action ends
// the process end it through the session; the faults of the program give the
// terminal back and leave the rest to their default action; Ctrl+Z and a
// continue hand the terminal over; a change of the window's size is noted
// for the screen; an exit() from anywhere gives it back.
// SIGPIPE and SIGXFSZ are ignored, so that a failing write reports its
// error. A signal that the parent ignores stays ignored.
class SignalHooks {
public:
    explicit SignalHooks(SessionCalls& calls) : calls_(calls) {}
    SignalHooks(const SignalHooks&) = delete;
    SignalHooks& operator=(const SignalHooks&) = delete;

    // Installed once, for `session`; removed with the dispositions found back.
    void install(TerminalSession& session);
    void remove(TerminalSession& session);

private:
    void installOne(int signal, void (*handler)(int), int flags);

    SessionCalls& calls_;
    bool installed_ = false;
    // The dispositions found, by signal number, for those that were changed.
    std::array<struct sigaction, NSIG> previous_{};
    std::array<bool, NSIG> replaced_{};
};

}  // namespace kolla::platform
