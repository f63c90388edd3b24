#include "platform/linux/terminal_session_linux.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>

#include "platform/host_errors.h"
#include "platform/linux/retry_interrupted_linux.h"

namespace kolla::platform {

namespace {

// Signals whose default action ends the process: the terminal is given back
// first, then the process dies by the signal as it would have anyway.
constexpr int terminationSignals[] = {SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGXCPU, SIGVTALRM, SIGPROF};
// Faults of the program itself: the handler gives the terminal back and
// returns, the default action is back in force (SA_RESETHAND), and the
// fault, met again or re-raised by abort, ends the process as usual.
constexpr int faultSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};

// The answer is at most a dozen bytes; whatever else comes was typed ahead.
constexpr std::size_t longestAnswerRead = 256;

static_assert(std::atomic<SessionState>::is_always_lock_free && std::atomic<bool>::is_always_lock_free &&
        std::atomic<int>::is_always_lock_free,
    "the signal path may only use lock-free atomics");

// The session whose handlers are installed.
std::atomic<TerminalSession*> activeSession{nullptr};

void interruptHandler(int signal)
{
    if (TerminalSession* session = activeSession.load())
        session->onInterrupt(signal);
}

void terminationHandler(int signal)
{
    if (TerminalSession* session = activeSession.load())
        session->onTermination(signal);
}

void faultHandler(int signal)
{
    if (TerminalSession* session = activeSession.load())
        session->onFault(signal);
}

void stopHandler(int signal)
{
    if (TerminalSession* session = activeSession.load())
        session->onStop(signal);
}

void continueHandler(int signal)
{
    if (TerminalSession* session = activeSession.load())
        session->onContinue(signal);
}

void exitHandler()
{
    if (TerminalSession* session = activeSession.load())
        session->onExit();
}

// The signals whose handlers change the session's state.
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

// Holds signals back while the main flow changes what the handlers read.
class SignalsHeld {
public:
    SignalsHeld(SessionCalls& calls, sigset_t signals) : calls_(calls)
    {
        calls_.sigprocmask(SIG_BLOCK, &signals, &previous_);
    }
    ~SignalsHeld() { calls_.sigprocmask(SIG_SETMASK, &previous_, nullptr); }
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

private:
    SessionCalls& calls_;
    sigset_t previous_{};
};

sigset_t stopSignal()
{
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTSTP);
    return signals;
}

// Finds the answer ESC [ row ; column R at the end of what was read.
std::optional<CellPosition> parseCursorAnswer(std::string_view received, std::size_t& answerStart)
{
    if (received.empty() || received.back() != 'R')
        return std::nullopt;
    const std::size_t introducer = received.rfind("\x1b[");
    if (introducer == std::string_view::npos)
        return std::nullopt;
    const std::string_view body = received.substr(introducer + 2, received.size() - introducer - 3);
    const std::size_t separator = body.find(';');
    if (separator == std::string_view::npos)
        return std::nullopt;
    const auto number = [](std::string_view digits) -> std::optional<int> {
        if (digits.empty() || digits.size() > 5)
            return std::nullopt;
        int value = 0;
        for (const char digit : digits) {
            if (digit < '0' || digit > '9')
                return std::nullopt;
            value = value * 10 + (digit - '0');
        }
        return value;
    };
    const std::optional<int> row = number(body.substr(0, separator));
    const std::optional<int> column = number(body.substr(separator + 1));
    if (!row || !column)
        return std::nullopt;
    answerStart = introducer;
    return CellPosition{*row, *column};
}

// Bytes come one by one, as typed, and mean nothing to the terminal.
termios rawModes(termios modes)
{
    modes.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF);
    // Input only: the terminal's output and its interrupt key, which the
    // program takes as its break request, stay as they are.
    modes.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | IEXTEN);
    modes.c_cc[VMIN] = 1;
    modes.c_cc[VTIME] = 0;
    return modes;
}

// For reading an answer: no echo, no line editing, no waiting in read.
termios answerModes(termios modes)
{
    modes.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    modes.c_cc[VMIN] = 0;
    modes.c_cc[VTIME] = 0;
    return modes;
}

}  // namespace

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

struct TerminalSession::Answer {
    std::optional<CellPosition> position;
    std::string received;
    std::size_t start = 0;
};

TerminalSession::TerminalSession(SessionCalls& calls) : calls_(calls) {}

TerminalSession::~TerminalSession()
{
    end({});
    for (RawInput& input : rawInputs_) {
        if (const int descriptor = input.descriptor.load(); descriptor >= 0)
            static_cast<void>(restoreRawInput(descriptor));
    }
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
void TerminalSession::giveBack(SessionState before) noexcept
{
    const int savedErrno = errno;
    const bool taken = before == SessionState::asking || before == SessionState::running;
    if (taken) {
        const Record& record = restore_[static_cast<std::size_t>(currentRestore_.load())];
        writeAll(record.bytes.data(), record.size);
    }
    for (auto input = rawInputs_.rbegin(); input != rawInputs_.rend(); ++input) {
        if (const int descriptor = input->descriptor.load(); descriptor >= 0)
            calls_.setModes(descriptor, input->found);
    }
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
        writeAll(resume_.bytes.data(), resume_.size);
        redrawWanted_.store(true);
    }
    for (RawInput& input : rawInputs_) {
        if (const int descriptor = input.descriptor.load(); descriptor >= 0)
            calls_.setModes(descriptor, input.raw);
    }
    errno = savedErrno;
}

bool TerminalSession::writeAll(const char* bytes, std::size_t size) noexcept
{
    while (size > 0) {
        const ssize_t written = calls_.write(terminal_, bytes, size);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (written == 0)
            return false;
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

void TerminalSession::fill(Record& record, std::string_view bytes) noexcept
{
    record.size = std::min(bytes.size(), record.bytes.size());
    if (record.size > 0)
        std::memcpy(record.bytes.data(), bytes.data(), record.size);
}

void TerminalSession::prepareRestore(std::string_view restoreBytes)
{
    const int spare = 1 - currentRestore_.load();
    fill(restore_[static_cast<std::size_t>(spare)], restoreBytes);
    currentRestore_.store(spare);
}

// Dies by the signal with its default action, everything given back first.
void TerminalSession::endBy(int signal) noexcept
{
    SessionState before = SessionState::idle;
    if (transition(SessionEvent::end, &before) || state_.load() == SessionState::idle)
        giveBack(before);
    struct sigaction defaultAction {};
    defaultAction.sa_handler = SIG_DFL;
    sigemptyset(&defaultAction.sa_mask);
    calls_.sigaction(signal, &defaultAction, nullptr);
    sigset_t unblock;
    sigemptyset(&unblock);
    sigaddset(&unblock, signal);
    calls_.sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
    calls_.kill(signal);
    calls_.exitProcess(128 + signal);
}

void TerminalSession::onInterrupt(int signal) noexcept
{
    // A second request before the first was acted on: the program is busy
    // where it makes no screen item (two long identical files), so end now.
    if (breakRequested_.exchange(true))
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
// handler has returned. In an orphaned process group the kernel drops the
// stop and the run simply goes on.
void TerminalSession::onStop(int signal) noexcept
{
    const int savedErrno = errno;
    SessionState before = SessionState::idle;
    if (transition(SessionEvent::stop, &before) || state_.load() == SessionState::idle)
        giveBack(before);
    struct sigaction defaultAction {};
    defaultAction.sa_handler = SIG_DFL;
    sigemptyset(&defaultAction.sa_mask);
    struct sigaction ours {};
    calls_.sigaction(signal, &defaultAction, &ours);
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, signal);
    calls_.sigprocmask(SIG_UNBLOCK, &stop, nullptr);
    calls_.kill(signal);
    calls_.sigprocmask(SIG_BLOCK, &stop, nullptr);
    calls_.sigaction(signal, &ours, nullptr);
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

void TerminalSession::install(int signal, void (*handler)(int), struct sigaction& previous, int flags)
{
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

void TerminalSession::installHandlers()
{
    if (installed_)
        return;
    installed_ = true;
    activeSession.store(this);
    static bool exitHookRegistered = false;
    if (!exitHookRegistered) {
        std::atexit(exitHandler);
        exitHookRegistered = true;
    }
    const auto at = [this](int signal) -> struct sigaction&
    {
        return previous_[static_cast<std::size_t>(signal)];
    };
    install(SIGINT, interruptHandler, at(SIGINT), SA_RESTART);
    for (const int signal : terminationSignals)
        install(signal, terminationHandler, at(signal), SA_RESTART);
    for (const int signal : faultSignals)
        install(signal, faultHandler, at(signal), SA_RESTART | SA_RESETHAND | SA_NODEFER);
    // A failing write reports its error instead of killing the program: a
    // reader that went away, and a file that reached the size limit (EFBIG,
    // a full disk for the report file).
    for (const int signal : {SIGPIPE, SIGXFSZ}) {
        struct sigaction ignored {};
        ignored.sa_handler = SIG_IGN;
        sigemptyset(&ignored.sa_mask);
        if (calls_.sigaction(signal, &ignored, &at(signal)) == 0)
            replaced_[static_cast<std::size_t>(signal)] = true;
    }
    // Where the parent has Ctrl+Z ignored (no job control), it stays so.
    install(SIGTSTP, stopHandler, at(SIGTSTP), SA_RESTART);
    install(SIGCONT, continueHandler, at(SIGCONT), SA_RESTART);
}

void TerminalSession::removeHandlers()
{
    if (!installed_)
        return;
    installed_ = false;
    for (std::size_t signal = 0; signal < replaced_.size(); ++signal) {
        if (replaced_[signal])
            calls_.sigaction(static_cast<int>(signal), &previous_[signal], nullptr);
        replaced_[signal] = false;
    }
    TerminalSession* self = this;
    activeSession.compare_exchange_strong(self, nullptr);
}

bool TerminalSession::takeBreakRequest()
{
    // Cheap enough for every print item: one relaxed load on the usual path.
    if (!breakRequested_.load(std::memory_order_relaxed))
        return false;
    return breakRequested_.exchange(false);
}

void TerminalSession::discardTypeAhead()
{
    if (!opened_) {
        opened_ = true;
        terminal_ = calls_.openTerminal();
    }
    if (terminal_ >= 0)
        calls_.discardInput(terminal_);
}

bool TerminalSession::connect()
{
    if (!opened_) {
        opened_ = true;
        terminal_ = calls_.openTerminal();
    }
    if (terminal_ < 0)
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

// Reads byte by byte, so that nothing after the answer is taken, until the
// answer is complete, the deadline has passed or the bound is reached.
TerminalSession::Answer TerminalSession::readAnswer(std::chrono::steady_clock::time_point deadline)
{
    Answer answer;
    while (answer.received.size() < longestAnswerRead) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - calls_.now());
        const int ready = calls_.waitForInput(terminal_, static_cast<int>(std::max<long>(0, left.count())));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            break;
        char byte = 0;
        const ssize_t count = calls_.read(terminal_, &byte, 1);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            break;
        answer.received.push_back(byte);
        answer.position = parseCursorAnswer(answer.received, answer.start);
        if (answer.position)
            break;
    }
    return answer;
}

// What was typed around the answer, all of it that has come, so that it
// goes back in the order it was typed.
std::string TerminalSession::typedAround(const Answer& answer)
{
    std::string typed = answer.received;
    if (!answer.position)
        return typed;
    typed.erase(answer.start);
    while (typed.size() < longestAnswerRead && calls_.waitForInput(terminal_, 0) > 0) {
        char byte = 0;
        if (calls_.read(terminal_, &byte, 1) != 1)
            break;
        typed.push_back(byte);
    }
    return typed;
}

// Keys typed ahead go back into the input queue, where the kernel allows it.
void TerminalSession::pushBack(std::string_view typed)
{
    for (const char byte : typed) {
        if (calls_.pushInput(terminal_, byte) != 0)
            break;
    }
}

std::optional<CellPosition> TerminalSession::askCursor()
{
    if (!connect())
        return std::nullopt;
    const SignalsHeld stops(calls_, stopSignal());
    prepareRestore({});
    if (!transition(SessionEvent::ask))
        return std::nullopt;
    std::optional<CellPosition> position;
    askedAt_ = calls_.now();
    if (calls_.setModes(terminal_, answerModes(found_)) == 0 && writeAll("\x1b[6n", 4)) {
        const Answer answer = readAnswer(askedAt_ + answerTimeOut);
        pushBack(typedAround(answer));
        position = answer.position;
        lateAnswerPossible_ = !position;
    }
    calls_.setModes(terminal_, found_);
    transition(SessionEvent::answered);
    return position;
}

// An answer that missed the wait would reach the shell as typed input: it is
// taken from the input queue now, what was typed around it put back.
void TerminalSession::dropLateAnswer()
{
    lateAnswerPossible_ = false;
    const SignalsHeld stops(calls_, stopSignal());
    if (calls_.setModes(terminal_, answerModes(run_)) != 0)
        return;
    pushBack(typedAround(readAnswer(std::max(calls_.now(), askedAt_ + lateAnswerLimit))));
}

void TerminalSession::startRun(std::string_view resumeBytes, std::string_view restoreBytes)
{
    if (!foreground_)
        return;
    const SignalsHeld held(calls_, sessionSignals());
    // The way back is in place before anything is changed.
    prepareRestore(restoreBytes);
    fill(resume_, resumeBytes);
    // No echo: keys typed now stay queued for the shell, unseen. NOFLSH:
    // Ctrl+C must not throw away output that the terminal has not shown
    // yet. No flow control: Ctrl+S and Ctrl+Q do nothing to the run.
    run_ = found_;
    run_.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL);
    run_.c_lflag |= NOFLSH;
    run_.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF);
    if (!transition(SessionEvent::start))
        return;
    calls_.setModes(terminal_, run_);
}

std::optional<std::size_t> TerminalSession::writeSome(std::string_view bytes)
{
    const ssize_t written = retryInterrupted([&] { return calls_.write(terminal_, bytes.data(), bytes.size()); });
    if (written <= 0)
        return std::nullopt;
    return static_cast<std::size_t>(written);
}

bool TerminalSession::takeRedrawWanted()
{
    return redrawWanted_.load(std::memory_order_relaxed) && redrawWanted_.exchange(false);
}

void TerminalSession::end(std::string_view finalBytes)
{
    if (state_.load() == SessionState::running && lateAnswerPossible_)
        dropLateAnswer();
    const SignalsHeld held(calls_, sessionSignals());
    SessionState before = SessionState::idle;
    if (!transition(SessionEvent::end, &before))
        return;
    prepareRestore(finalBytes);
    giveBack(before);
    transition(SessionEvent::release);
}

HostResult<void> TerminalSession::setRawInput(int descriptor)
{
    if (calls_.isTerminal(descriptor) != 1)
        return {};
    termios modes{};
    if (calls_.getModes(descriptor, modes) != 0)
        return std::unexpected(hostError("tcgetattr", Transfer::reading, errno));
    RawInput* slot = nullptr;
    for (RawInput& input : rawInputs_) {
        if (input.descriptor.load() == descriptor) {
            slot = &input;
            break;
        }
    }
    const bool added = slot == nullptr;
    if (added) {
        const auto free = std::find_if(rawInputs_.begin(), rawInputs_.end(),
            [](const RawInput& input) { return input.descriptor.load() < 0; });
        if (free == rawInputs_.end())
            return std::unexpected(hostError("tcsetattr", Transfer::reading, EMFILE));
        slot = &*free;
        slot->found = modes;
    }
    slot->raw = rawModes(modes);
    // Published before the change, so that a signal from now on gives it back.
    {
        const SignalsHeld held(calls_, sessionSignals());
        slot->descriptor.store(descriptor);
    }
    if (retryInterrupted([&] { return calls_.setModes(descriptor, slot->raw); }) != 0) {
        const int errorNumber = errno;
        if (added) {
            const SignalsHeld held(calls_, sessionSignals());
            slot->descriptor.store(-1);
        }
        return std::unexpected(hostError("tcsetattr", Transfer::reading, errorNumber));
    }
    return {};
}

HostResult<void> TerminalSession::restoreRawInput(int descriptor)
{
    for (RawInput& input : rawInputs_) {
        if (input.descriptor.load() != descriptor)
            continue;
        const int result = retryInterrupted([&] { return calls_.setModes(descriptor, input.found); });
        const int errorNumber = errno;
        {
            const SignalsHeld held(calls_, sessionSignals());
            input.descriptor.store(-1);
        }
        if (result != 0)
            return std::unexpected(hostError("tcsetattr", Transfer::writing, errorNumber));
        return {};
    }
    return {};
}

}  // namespace kolla::platform
