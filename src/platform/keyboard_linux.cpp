#include "platform/keyboard_linux.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>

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

constexpr int terminationSignals[] = {SIGTERM, SIGHUP};

struct sigaction previousInterrupt {};
struct sigaction previousTermination[std::size(terminationSignals)] {};
struct sigaction previousPipe {};
struct sigaction previousStop {};
struct sigaction previousContinue {};
bool stopHandled = false;

// Restores the terminal and dies by the signal with its default action.
// Only async-signal-safe calls.
[[noreturn]] void dieBySignal(int signalNumber) noexcept
{
    runEmergencyRestore();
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

void onInterrupt(int signalNumber)
{
    // A second request before the first was acted on: the program is busy
    // where it makes no screen item (two long identical files), so end now.
    if (breakRequested.exchange(true))
        dieBySignal(signalNumber);
}

void onTermination(int signalNumber) { dieBySignal(signalNumber); }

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

void install(int signalNumber, void (*handler)(int), struct sigaction* previous)
{
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    // Block the other ending signals while one handler restores the
    // terminal, and a stop or continue while it is given back or taken.
    for (const int other : {SIGINT, SIGTSTP, SIGCONT})
        sigaddset(&action.sa_mask, other);
    for (const int other : terminationSignals)
        sigaddset(&action.sa_mask, other);
    action.sa_flags = SA_RESTART;
    sigaction(signalNumber, &action, previous);
}

}  // namespace

void setEmergencyRestore(EmergencyRestore restore) noexcept { emergencyRestore.store(restore); }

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

LinuxKeyboard::~LinuxKeyboard() { removeHooks(); }

void LinuxKeyboard::installHooks()
{
    if (installed_)
        return;
    installed_ = true;
    terminal_ = open("/dev/tty", O_RDONLY | O_NOCTTY | O_CLOEXEC);
    install(SIGINT, onInterrupt, &previousInterrupt);
    for (std::size_t index = 0; index < std::size(terminationSignals); ++index)
        install(terminationSignals[index], onTermination, &previousTermination[index]);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, &previousPipe);
    // Where the parent has Ctrl+Z ignored (no job control), it stays so.
    sigaction(SIGTSTP, nullptr, &previousStop);
    stopHandled = previousStop.sa_handler != SIG_IGN;
    if (stopHandled)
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
    sigaction(SIGPIPE, &previousPipe, nullptr);
    if (stopHandled)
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

void LinuxKeyboard::clearBreakRequest() { breakRequested.store(false); }

void LinuxKeyboard::discardTypeAhead()
{
    if (terminal_ >= 0)
        tcflush(terminal_, TCIFLUSH);
}

void endProcessByInterrupt() noexcept
{
    struct sigaction defaultAction {};
    defaultAction.sa_handler = SIG_DFL;
    sigemptyset(&defaultAction.sa_mask);
    sigaction(SIGINT, &defaultAction, nullptr);
    sigset_t unblock;
    sigemptyset(&unblock);
    sigaddset(&unblock, SIGINT);
    sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
    raise(SIGINT);
    std::_Exit(128 + SIGINT);
}

}  // namespace kolla::platform
