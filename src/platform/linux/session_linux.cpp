#include "platform/linux/session_linux.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/posix/retry_interrupted_posix.h"

namespace kolla::platform {

static_assert(std::atomic<SessionState>::is_always_lock_free && std::atomic<bool>::is_always_lock_free &&
        std::atomic<int>::is_always_lock_free,
    "the signal path may only use lock-free atomics");

std::optional<SessionState> stateAfter(SessionState state, SessionEvent event)
{
    using enum SessionState;
    switch (event) {
    case SessionEvent::ask:
        return state == idle ? std::optional(asking) : std::nullopt;
    case SessionEvent::answered:
        return state == asking ? std::optional(idle) : std::nullopt;
    case SessionEvent::start:
        return state == idle ? std::optional(running) : std::nullopt;
    case SessionEvent::stop:
        return state == running ? std::optional(stopped) : std::nullopt;
    case SessionEvent::resume:
        return state == stopped ? std::optional(running) : std::nullopt;
    case SessionEvent::end:
        return state == asking || state == running || state == stopped ? std::optional(ending) : std::nullopt;
    case SessionEvent::release:
        return state == ending ? std::optional(idle) : std::nullopt;
    }
    return std::nullopt;
}

TerminalSession::TerminalSession(SessionCalls& calls) : calls_(calls) {}

TerminalSession::~TerminalSession()
{
    end({});
    inputs_.restoreAll();
    removeHandlers();
    if (terminal_ >= 0)
        calls_.close(terminal_);
}

bool TerminalSession::transition(SessionEvent event, SessionState* before) noexcept
{
    SessionState current = state_.load();
    for (;;) {
        const std::optional<SessionState> next = stateAfter(current, event);
        if (!next)
            return false;
        if (state_.compare_exchange_weak(current, *next)) {
            if (before != nullptr)
                *before = current;
            return true;
        }
    }
}

// The one way back, for every end and for a stop: the screen's last bytes,
// then the modes found, every input terminal's before the terminal's own,
// for an input terminal may be the same device.
//
// No step waits without a bound: where the terminal reads nothing (a frozen
// window, a stopped emulator, a stalled connection), what it has not read is
// discarded, so that the restore finds room, and the modes are set at once.
void TerminalSession::giveBack(SessionState before, std::string_view head, bool keysBack) noexcept
{
    const int savedErrno = errno;
    const bool taken = before == SessionState::asking || before == SessionState::running;
    if (taken) {
        const Record& record = restore_[static_cast<std::size_t>(currentRestore_.load())];
        const auto deadline = calls_.now() + restoreWait;
        if (!writeWithin(calls_, terminal_, head, deadline) ||
            !writeWithin(calls_, terminal_, record.restore.view(), deadline)) {
            calls_.discardOutput(terminal_);
            writeWithin(calls_, terminal_, record.afterDiscard.view(), calls_.now() + restoreWait);
        }
    }
    inputs_.giveBack();
    // Keys read with the answer and not given back yet.
    if (keysBack)
        query_.giveBackHeld(terminal_, found_);
    if (taken)
        calls_.setModes(terminal_, found_);
    errno = savedErrno;
}

// After a continue: the run's modes again, then every input terminal's raw
// mode. In the background the first mode change stops the process once more
// (SIGTTOU) until it is in the foreground. The shell has written meanwhile:
// the next sending draws the whole screen anew.
void TerminalSession::takeAgain() noexcept
{
    const int savedErrno = errno;
    if (transition(SessionEvent::resume)) {
        calls_.setModes(terminal_, run_);
        // The drawing anew sends these as well, should the terminal not take them now.
        writeWithin(calls_, terminal_, resume_.view(), calls_.now() + restoreWait);
        redrawWanted_.store(true);
    }
    inputs_.takeAgain();
    errno = savedErrno;
}

void TerminalSession::fill(Bytes& record, std::string_view bytes) noexcept
{
    record.size = std::min(bytes.size(), record.bytes.size());
    if (record.size > 0)
        std::memcpy(record.bytes.data(), bytes.data(), record.size);
}

void TerminalSession::prepareRestore(std::string_view restoreBytes, std::string_view afterDiscard)
{
    const int spare = 1 - currentRestore_.load();
    Record& record = restore_[static_cast<std::size_t>(spare)];
    fill(record.restore, restoreBytes);
    fill(record.afterDiscard, afterDiscard);
    currentRestore_.store(spare);
}

// Dies by the signal with its default action, everything given back first;
// after Ctrl+C no key typed before it, as the kernel discards them too.
void TerminalSession::endBy(int signal) noexcept
{
    SessionState before = SessionState::idle;
    if (transition(SessionEvent::end, &before) || state_.load() == SessionState::idle)
        giveBack(before, {}, signal != SIGINT);
    endProcessBy(calls_, signal);
}

void TerminalSession::onInterrupt(int signal) noexcept
{
    // A second request before the first was acted on: the program is busy
    // where it makes no screen item (two long identical files), so end now.
    if (breakRequest_.record())
        endBy(signal);
}

void TerminalSession::onTermination(int signal) noexcept
{
    endBy(signal);
}

void TerminalSession::onFault(int) noexcept
{
    onExit();
}

void TerminalSession::onExit() noexcept
{
    SessionState before = SessionState::idle;
    if (transition(SessionEvent::end, &before) || state_.load() == SessionState::idle)
        giveBack(before);
}

// Gives the terminal back, stops by the signal's default action and, once
// the process continues, takes the terminal again. SIGCONT waits until this
// handler has returned.
void TerminalSession::onStop(int signal) noexcept
{
    const int savedErrno = errno;
    SessionState before = SessionState::idle;
    if (transition(SessionEvent::stop, &before) || state_.load() == SessionState::idle)
        giveBack(before);
    stopByDefaultAction(calls_, signal);
    if (state_.load() == SessionState::stopped || state_.load() == SessionState::idle)
        takeAgain();
    errno = savedErrno;
}

// Also after a SIGSTOP, which no handler sees: others may have written to
// the terminal meanwhile.
void TerminalSession::onContinue(int) noexcept
{
    const int savedErrno = errno;
    if (state_.load() == SessionState::stopped)
        takeAgain();
    else if (state_.load() == SessionState::running)
        redrawWanted_.store(true);
    errno = savedErrno;
}

bool TerminalSession::open()
{
    if (!opened_) {
        opened_ = true;
        terminal_ = calls_.openTerminal();
    }
    return terminal_ >= 0;
}

void TerminalSession::discardTypeAhead()
{
    takeBack();
    if (open())
        calls_.discardInput(terminal_);
    query_.discardHeld();
}

bool TerminalSession::connect()
{
    if (!open())
        return false;
    // A job in the background would be stopped by its first mode change.
    if (!foreground_)
        foreground_ = calls_.isForeground(terminal_) && calls_.getModes(terminal_, found_) == 0;
    return foreground_;
}

std::optional<ScreenSize> TerminalSession::windowSize()
{
    winsize window{};
    if (terminal_ < 0 || calls_.windowSize(terminal_, window) != 0 || window.ws_row == 0 || window.ws_col == 0)
        return std::nullopt;
    return ScreenSize{window.ws_row, window.ws_col};
}

std::optional<CellPosition> TerminalSession::askCursor()
{
    if (!connect())
        return std::nullopt;
    const SignalsHeld stops(calls_, stopSignal());
    prepareRestore({});
    if (!transition(SessionEvent::ask))
        return std::nullopt;
    const std::optional<CellPosition> position = query_.ask(terminal_, found_);
    calls_.setModes(terminal_, found_);
    transition(SessionEvent::answered);
    return position;
}

termios TerminalSession::runModes(termios found)
{
    // No echo: keys typed now stay queued for the shell, unseen. NOFLSH:
    // Ctrl+C must not throw away output that the terminal has not shown
    // yet. No flow control: Ctrl+S and Ctrl+Q do nothing to the run. No
    // line feed sent as CR LF: the line discipline would hand every line on
    // to the terminal as a piece of its own, which costs more than the line.
    // Line editing, the signal keys and the end-of-file key stay as they
    // are, so that keys typed meanwhile get what they get without the
    // program; a change of line editing would also finish the half line
    // typed ahead. Output processing that is left with nothing to change is
    // switched off as well: the line discipline would still look at every
    // byte on its way to the terminal, and pass it on as it is.
    found.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL);
    found.c_lflag |= NOFLSH;
    found.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF);
    found.c_oflag &= ~static_cast<tcflag_t>(ONLCR);
    if (found.c_oflag == OPOST)
        found.c_oflag = 0;
    return found;
}

void TerminalSession::startRun(std::string_view resumeBytes, std::string_view restoreBytes)
{
    if (!foreground_)
        return;
    const SignalsHeld held(calls_, sessionSignals());
    // The way back is in place before anything is changed.
    prepareRestore(restoreBytes);
    fill(resume_, resumeBytes);
    run_ = query_.duringRun(runModes(found_));
    if (!transition(SessionEvent::start))
        return;
    calls_.setModes(terminal_, run_);
}

std::optional<std::size_t> TerminalSession::writeSome(std::string_view bytes)
{
    const ssize_t written = retryInterrupted([&] { return calls_.write(terminal_, bytes.data(), bytes.size()); });
    if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
        return 0;
    if (written <= 0)
        return std::nullopt;
    return static_cast<std::size_t>(written);
}

void TerminalSession::waitUntilWritable()
{
    retryInterrupted([&] { return calls_.waitForOutput(terminal_, -1); });
}

bool TerminalSession::takeRedrawWanted()
{
    return redrawWanted_.load(std::memory_order_relaxed) && redrawWanted_.exchange(false);
}

bool TerminalSession::takeResized()
{
    return resized_.load(std::memory_order_relaxed) && resized_.exchange(false);
}

void TerminalSession::onResize(int) noexcept
{
    resized_.store(true);
}

void TerminalSession::followLateAnswer()
{
    if (state_.load() != SessionState::running || !query_.followAnswer(terminal_, run_, false))
        return;
    const SignalsHeld held(calls_, sessionSignals());
    run_ = runModes(found_);
    if (state_.load() == SessionState::running)
        calls_.setModes(terminal_, run_);
}

void TerminalSession::end(std::string_view finalBytes, std::string_view afterDiscard)
{
    if (state_.load() == SessionState::running) {
        query_.followAnswer(terminal_, run_, true);
    } else if (state_.load() == SessionState::idle) {
        // Asked, and no run came: what was read with the answer goes back.
        const SignalsHeld held(calls_, sessionSignals());
        query_.giveBackHeld(terminal_, found_);
    }
    const SignalsHeld held(calls_, sessionSignals());
    SessionState before = SessionState::idle;
    if (!transition(SessionEvent::end, &before))
        return;
    // The restore record keeps only a short tail; a longer end (a window
    // drawn anew to bring the cursor into sight) sends its head first, with
    // the signals held, so that nothing can come between the two.
    const std::size_t head = finalBytes.size() - std::min(finalBytes.size(), Bytes{}.bytes.size());
    prepareRestore(finalBytes.substr(head), afterDiscard);
    giveBack(before, finalBytes.substr(0, head));
    transition(SessionEvent::release);
}

}  // namespace kolla::platform
