#include "platform/keyboard_linux.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <iterator>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include "platform/emergency_restore.h"

namespace kolla::platform {

namespace {

static_assert(std::atomic<bool>::is_always_lock_free, "the break flag must be safe in a signal handler");

// Set only by the handler, cleared only by the main flow.
std::atomic<bool> breakRequested{false};
std::atomic<EmergencyRestore> emergencyRestore{nullptr};
std::atomic<StopHook> beforeStopHook{nullptr};
std::atomic<StopHook> afterContinueHook{nullptr};

// Signals whose default action ends the process: the terminal is restored
// first, then the process dies by the signal as it would have anyway.
constexpr int terminationSignals[] = {SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGXCPU, SIGVTALRM, SIGPROF};
// Faults of the program itself: the handler restores the terminal and
// returns, the default action is back in force (SA_RESETHAND), and the
// fault, met again or re-raised by abort, ends the process as usual.
constexpr int faultSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};

struct sigaction previousInterrupt {};
struct sigaction previousTermination[std::size(terminationSignals)]{};
struct sigaction previousFault[std::size(faultSignals)]{};
struct sigaction previousPipe {};
struct sigaction previousFileSize {};
struct sigaction previousStop {};
struct sigaction previousContinue {};

// Dies by the signal with its default action. Only async-signal-safe calls.
[[noreturn]] void raiseWithDefaultAction(int signalNumber) noexcept
{
    struct sigaction defaultAction {};
    defaultAction.sa_handler = SIG_DFL;
    sigemptyset(&defaultAction.sa_mask);
    sigaction(signalNumber, &defaultAction, nullptr);
    sigset_t unblock;
    sigemptyset(&unblock);
    sigaddset(&unblock, signalNumber);
    sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
    raise(signalNumber);
    _exit(128 + signalNumber);
}

// Restores the terminal and dies by the signal with its default action.
[[noreturn]] void dieBySignal(int signalNumber) noexcept
{
    runEmergencyRestore();
    raiseWithDefaultAction(signalNumber);
}

void onInterrupt(int signalNumber)
{
    // A second request before the first was acted on: the program is busy
    // where it makes no screen item (two long identical files), so end now.
    if (breakRequested.exchange(true))
        dieBySignal(signalNumber);
}

void onTermination(int signalNumber)
{
    dieBySignal(signalNumber);
}

void onFault(int)
{
    const int savedErrno = errno;
    runEmergencyRestore();
    errno = savedErrno;
}

// Gives the terminal back, stops by the signal's default action and, once
// the process continues, takes the terminal again. Only async-signal-safe
// calls; SIGCONT waits until this handler has returned.
void onStop(int signalNumber)
{
    const int savedErrno = errno;
    runBeforeStop();
    struct sigaction defaultAction {};
    defaultAction.sa_handler = SIG_DFL;
    sigemptyset(&defaultAction.sa_mask);
    struct sigaction ours {};
    sigaction(signalNumber, &defaultAction, &ours);
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, signalNumber);
    sigprocmask(SIG_UNBLOCK, &stop, nullptr);
    // The process stops here; in an orphaned process group the kernel drops
    // the signal instead and the run simply goes on.
    raise(signalNumber);
    sigprocmask(SIG_BLOCK, &stop, nullptr);
    sigaction(signalNumber, &ours, nullptr);
    runAfterContinue();
    errno = savedErrno;
}

// Also after a SIGSTOP, which no handler sees: others may have written to
// the terminal meanwhile.
void onContinue(int)
{
    const int savedErrno = errno;
    runAfterContinue();
    errno = savedErrno;
}

void install(int signalNumber, void (*handler)(int), struct sigaction* previous, int flags = SA_RESTART)
{
    // A signal the parent ignores (nohup, a background job without job
    // control) stays ignored: the program must not end by it either.
    sigaction(signalNumber, nullptr, previous);
    if (previous->sa_handler == SIG_IGN)
        return;
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    // Block the other ending signals while one handler restores the
    // terminal, and a stop or continue while it is given back or taken.
    for (const int other : {SIGINT, SIGTSTP, SIGCONT})
        sigaddset(&action.sa_mask, other);
    for (const int other : terminationSignals)
        sigaddset(&action.sa_mask, other);
    action.sa_flags = flags;
    sigaction(signalNumber, &action, nullptr);
}

void ignore(int signalNumber, struct sigaction* previous)
{
    struct sigaction ignored {};
    ignored.sa_handler = SIG_IGN;
    sigemptyset(&ignored.sa_mask);
    sigaction(signalNumber, &ignored, previous);
}

}  // namespace

void setEmergencyRestore(EmergencyRestore restore) noexcept
{
    emergencyRestore.store(restore);
}

void runEmergencyRestore() noexcept
{
    if (const EmergencyRestore restore = emergencyRestore.load(); restore != nullptr)
        restore();
}

void setStopHooks(StopHook beforeStop, StopHook afterContinue) noexcept
{
    beforeStopHook.store(beforeStop);
    afterContinueHook.store(afterContinue);
}

void runBeforeStop() noexcept
{
    if (const StopHook hook = beforeStopHook.load(); hook != nullptr)
        hook();
}

void runAfterContinue() noexcept
{
    if (const StopHook hook = afterContinueHook.load(); hook != nullptr)
        hook();
}

LinuxKeyboard::~LinuxKeyboard()
{
    removeHooks();
}

void LinuxKeyboard::installHooks()
{
    if (installed_)
        return;
    installed_ = true;
    terminal_ = open("/dev/tty", O_RDONLY | O_NOCTTY | O_CLOEXEC);
    install(SIGINT, onInterrupt, &previousInterrupt);
    for (std::size_t index = 0; index < std::size(terminationSignals); ++index)
        install(terminationSignals[index], onTermination, &previousTermination[index]);
    for (std::size_t index = 0; index < std::size(faultSignals); ++index)
        install(faultSignals[index], onFault, &previousFault[index], SA_RESETHAND | SA_NODEFER);
    // A failing write reports its error instead of killing the program: a
    // reader that went away, and a file that reached the size limit (EFBIG,
    // a full disk for the report file).
    ignore(SIGPIPE, &previousPipe);
    ignore(SIGXFSZ, &previousFileSize);
    // Where the parent has Ctrl+Z ignored (no job control), it stays so.
    install(SIGTSTP, onStop, &previousStop);
    install(SIGCONT, onContinue, &previousContinue);
}

void LinuxKeyboard::removeHooks()
{
    if (!installed_)
        return;
    installed_ = false;
    sigaction(SIGINT, &previousInterrupt, nullptr);
    for (std::size_t index = 0; index < std::size(terminationSignals); ++index)
        sigaction(terminationSignals[index], &previousTermination[index], nullptr);
    for (std::size_t index = 0; index < std::size(faultSignals); ++index)
        sigaction(faultSignals[index], &previousFault[index], nullptr);
    sigaction(SIGPIPE, &previousPipe, nullptr);
    sigaction(SIGXFSZ, &previousFileSize, nullptr);
    sigaction(SIGTSTP, &previousStop, nullptr);
    sigaction(SIGCONT, &previousContinue, nullptr);
    if (terminal_ >= 0) {
        close(terminal_);
        terminal_ = -1;
    }
}

bool LinuxKeyboard::takeBreakRequest()
{
    // Cheap enough for every print item: one relaxed load on the usual path.
    if (!breakRequested.load(std::memory_order_relaxed))
        return false;
    return breakRequested.exchange(false);
}

void LinuxKeyboard::clearBreakRequest()
{
    breakRequested.store(false);
}

void LinuxKeyboard::discardTypeAhead()
{
    if (terminal_ >= 0)
        tcflush(terminal_, TCIFLUSH);
}

void endProcessByInterrupt() noexcept
{
    raiseWithDefaultAction(SIGINT);
}

}  // namespace kolla::platform
