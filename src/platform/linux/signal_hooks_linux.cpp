#include "platform/linux/signal_hooks_linux.h"

#include <atomic>
#include <cstdlib>

#include "platform/linux/session_linux.h"

namespace kolla::platform {

namespace {

// Signals whose default action ends the process: the terminal is given back
// first, then the process dies by the signal as it would have anyway.
constexpr int terminationSignals[] = {SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGXCPU, SIGVTALRM, SIGPROF};
// Faults of the program itself: the handler gives the terminal back and
// returns, the default action is back in force (SA_RESETHAND), and the
// fault, met again or re-raised by abort, ends the process as usual.
constexpr int faultSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};

static_assert(std::atomic<TerminalSession*>::is_always_lock_free, "the signal path may only use lock-free atomics");

// The session whose handlers are installed.
std::atomic<TerminalSession*> activeSession{nullptr};

// The handler that passes the signal to the session's `Action`.
template <void (TerminalSession::*Action)(int) noexcept>
void handler(int signal)
{
    if (TerminalSession* session = activeSession.load())
        (session->*Action)(signal);
}

void exitHandler()
{
    if (TerminalSession* session = activeSession.load())
        session->onExit();
}

// Puts the default action in place, `replaced` receiving the one found, and
// lets the signal through to this process.
void raiseWithDefaultAction(SessionCalls& calls, int signal, struct sigaction* replaced) noexcept
{
    struct sigaction defaultAction {};
    defaultAction.sa_handler = SIG_DFL;
    sigemptyset(&defaultAction.sa_mask);
    calls.sigaction(signal, &defaultAction, replaced);
    sigset_t unblock;
    sigemptyset(&unblock);
    sigaddset(&unblock, signal);
    calls.sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
    calls.kill(signal);
}

}  // namespace

sigset_t sessionSignals()
{
    sigset_t signals;
    sigemptyset(&signals);
    for (const int signal : {SIGINT, SIGTSTP, SIGCONT})
        sigaddset(&signals, signal);
    for (const int signal : terminationSignals)
        sigaddset(&signals, signal);
    return signals;
}

sigset_t drawingSignals()
{
    sigset_t signals = sessionSignals();
    sigaddset(&signals, SIGWINCH);
    return signals;
}

sigset_t stopSignal()
{
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTSTP);
    return signals;
}

SignalsHeld::SignalsHeld(SessionCalls& calls, sigset_t signals) : calls_(calls)
{
    calls_.sigprocmask(SIG_BLOCK, &signals, &previous_);
}

SignalsHeld::~SignalsHeld()
{
    calls_.sigprocmask(SIG_SETMASK, &previous_, nullptr);
}

void endProcessBy(SessionCalls& calls, int signal) noexcept
{
    raiseWithDefaultAction(calls, signal, nullptr);
    calls.exitProcess(128 + signal);
}

// In an orphaned process group the kernel drops the stop and the run simply
// goes on.
void stopByDefaultAction(SessionCalls& calls, int signal) noexcept
{
    struct sigaction ours {};
    raiseWithDefaultAction(calls, signal, &ours);
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, signal);
    calls.sigprocmask(SIG_BLOCK, &stop, nullptr);
    calls.sigaction(signal, &ours, nullptr);
}

void SignalHooks::installOne(int signal, void (*handler)(int), int flags)
{
    struct sigaction& previous = previous_[static_cast<std::size_t>(signal)];
    // A signal the parent ignores (nohup, a background job without job
    // control) stays ignored: the program must not end by it either.
    if (calls_.sigaction(signal, nullptr, &previous) != 0)
        return;
    replaced_[static_cast<std::size_t>(signal)] = true;
    if (previous.sa_handler == SIG_IGN)
        return;
    struct sigaction action {};
    action.sa_handler = handler;
    // Hold the other ending signals back while one handler gives the
    // terminal back, and a stop or continue while it changes hands.
    action.sa_mask = sessionSignals();
    action.sa_flags = flags;
    calls_.sigaction(signal, &action, nullptr);
}

void SignalHooks::install(TerminalSession& session)
{
    if (installed_)
        return;
    installed_ = true;
    activeSession.store(&session);
    static bool exitHookRegistered = false;
    if (!exitHookRegistered) {
        std::atexit(exitHandler);
        exitHookRegistered = true;
    }
    installOne(SIGINT, handler<&TerminalSession::onInterrupt>, SA_RESTART);
    for (const int signal : terminationSignals)
        installOne(signal, handler<&TerminalSession::onTermination>, SA_RESTART);
    for (const int signal : faultSignals)
        installOne(signal, handler<&TerminalSession::onFault>, SA_RESTART | SA_RESETHAND | SA_NODEFER);
    // A failing write reports its error instead of killing the program: a
    // reader that went away, and a file that reached the size limit (EFBIG,
    // a full disk for the report file).
    for (const int signal : {SIGPIPE, SIGXFSZ}) {
        struct sigaction ignored {};
        ignored.sa_handler = SIG_IGN;
        sigemptyset(&ignored.sa_mask);
        if (calls_.sigaction(signal, &ignored, &previous_[static_cast<std::size_t>(signal)]) == 0)
            replaced_[static_cast<std::size_t>(signal)] = true;
    }
    // Where the parent has Ctrl+Z ignored (no job control), it stays so.
    installOne(SIGTSTP, handler<&TerminalSession::onStop>, SA_RESTART);
    installOne(SIGCONT, handler<&TerminalSession::onContinue>, SA_RESTART);
    installOne(SIGWINCH, handler<&TerminalSession::onResize>, SA_RESTART);
}

void SignalHooks::remove(TerminalSession& session)
{
    if (!installed_)
        return;
    installed_ = false;
    for (std::size_t signal = 0; signal < replaced_.size(); ++signal) {
        if (replaced_[signal])
            calls_.sigaction(static_cast<int>(signal), &previous_[signal], nullptr);
        replaced_[signal] = false;
    }
    TerminalSession* self = &session;
    activeSession.compare_exchange_strong(self, nullptr);
}

}  // namespace kolla::platform
