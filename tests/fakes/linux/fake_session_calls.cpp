/*
 * Simulates a terminal, its input queue, signals and time in memory, so a session runs without a
 * real terminal or real waiting. Bytes reach the queue through receive(), which applies the modes
 * in force at that moment, whether they were typed, pushed back or scheduled to arrive. Scheduled
 * bytes wait until arrive() finds them due, and only the waits move the clock. The two vectors of
 * marks run beside the queue and decide what a read with line editing on may take, so code that
 * changes the queue has to keep them in step.
 */
#include "fakes/linux/fake_session_calls.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <utility>

namespace kolla::testing {

FakeSessionCalls::FakeSessionCalls()
{
    deviceOf[terminal] = 1;
    devices[1] = shellModes();
    sigemptyset(&blocked);
}

// Zeroing the whole structure first leaves VEOL and VEOL2 at 0, which receive() treats as no key
// assigned.
termios FakeSessionCalls::shellModes()
{
    termios modes{};
    modes.c_iflag = ICRNL | IXON | IXOFF | BRKINT;
    modes.c_oflag = OPOST | ONLCR;
    modes.c_lflag = ISIG | ICANON | ECHO | ECHOE | ECHONL | IEXTEN;
    modes.c_cc[VINTR] = 0x03;
    modes.c_cc[VQUIT] = 0x1c;
    modes.c_cc[VSUSP] = 0x1a;
    modes.c_cc[VEOF] = 0x04;
    modes.c_cc[VLNEXT] = 0x16;
    modes.c_cc[VERASE] = 0x7f;
    modes.c_cc[VMIN] = 1;
    modes.c_cc[VTIME] = 0;
    return modes;
}

// Sets errno itself, so a caller has only to return -1. Callers ask before they touch any state,
// which is why a failed read is not counted in `reads`.
bool FakeSessionCalls::fails(const char* call) noexcept
{
    const auto failure = failures.find(call);
    if (failure == failures.end())
        return false;
    errno = failure->second;
    return true;
}

// Takes one byte in a fixed order: quoting, signal keys, CR to newline, line editing, then the
// queue's limit. A quoted byte skips all but the last, so Ctrl+V Ctrl+C queues 0x03 and raises
// nothing, and a quoted newline ends no line.
void FakeSessionCalls::receive(char byte) noexcept
{
    const termios& modes = modesOf(terminal);
    // A control character of 0 is switched off and must not match a 0 byte. The cast matters where
    // char is signed, since cc_t is unsigned.
    const auto is = [byte](cc_t character) { return character != 0 && byte == static_cast<char>(character); };
    bool ends = false;
    bool endOfFile = false;
    if (quoteNext_) {
        quoteNext_ = false;
    } else {
        if ((modes.c_lflag & ISIG) != 0) {
            const int signal = is(modes.c_cc[VINTR]) ? SIGINT
                : is(modes.c_cc[VQUIT])              ? SIGQUIT
                : is(modes.c_cc[VSUSP])              ? SIGTSTP
                                                     : 0;
            if (signal != 0) {
                // The key is recorded even if the signal is then ignored, and it never enters the
                // queue.
                raisedByInput.push_back(signal);
                deliver(signal);
                return;
            }
        }
        // This has to come before the test for line ends, or Enter, which sends CR, would not
        // finish a line.
        if ((modes.c_iflag & ICRNL) != 0 && byte == '\r')
            byte = '\n';
        if ((modes.c_lflag & ICANON) != 0) {
            if ((modes.c_lflag & IEXTEN) != 0 && is(modes.c_cc[VLNEXT])) {
                quoteNext_ = true;
                return;
            }
            if (is(modes.c_cc[VERASE])) {
                // Not past the start of the line.
                if (!input.empty() && !(endsLine_.size() == input.size() && endsLine_.back())) {
                    input.pop_back();
                    // The marks can be shorter than the queue when a test fills `input` directly,
                    // so they are only ever cut here, not grown.
                    endsLine_.resize(std::min(endsLine_.size(), input.size()));
                    endOfFile_.resize(std::min(endOfFile_.size(), input.size()));
                }
                return;
            }
            endOfFile = is(modes.c_cc[VEOF]);
            ends = endOfFile || byte == '\n' || is(modes.c_cc[VEOL]) ||
                ((modes.c_lflag & IEXTEN) != 0 && is(modes.c_cc[VEOL2]));
            if (endOfFile)
                byte = 0;
        }
    }
    // A full queue takes no more, but for the one byte that a line filling
    // it may still get, each new one in place of the last.
    if (input.size() >= queueSize - 1) {
        // With 4095 bytes queued and no line end, one more byte is taken, making 4096. Each later
        // byte replaces that last one and counts one as dropped, so a newline can still finish the
        // line; after that, new bytes are refused.
        if ((modes.c_lflag & ICANON) == 0 || lineEnd()) {
            ++dropped;
            return;
        }
        if (input.size() >= queueSize) {
            ++dropped;
            input.pop_back();
        }
    }
    input.push_back(byte);
    // Pads the marks with false for bytes put into `input` directly, so that the new marks land at
    // the new byte's index.
    endsLine_.resize(input.size() - 1);
    endOfFile_.resize(input.size() - 1);
    endsLine_.push_back(ends);
    endOfFile_.push_back(endOfFile);
}

void FakeSessionCalls::type(std::string_view keys)
{
    for (const char key : keys)
        receive(key);
}

std::optional<std::size_t> FakeSessionCalls::lineEnd() const
{
    for (std::size_t index = 0; index < input.size() && index < endsLine_.size(); ++index) {
        if (endsLine_[index])
            return index;
    }
    return std::nullopt;
}

// Due entries are typed in the order they were added, not by their times.
void FakeSessionCalls::arrive() noexcept
{
    for (auto arrival = arrivals.begin(); arrival != arrivals.end();) {
        if (arrival->first <= clock) {
            const std::string bytes = std::move(arrival->second);
            arrival = arrivals.erase(arrival);
            type(bytes);
        } else {
            ++arrival;
        }
    }
}

int FakeSessionCalls::openTerminal() noexcept
{
    return fails("openTerminal") ? -1 : terminal;
}

int FakeSessionCalls::close(int) noexcept
{
    return 0;
}

bool FakeSessionCalls::isForeground(int) noexcept
{
    return foreground;
}

int FakeSessionCalls::isTerminal(int descriptor) noexcept
{
    return deviceOf.contains(descriptor) ? 1 : 0;
}

int FakeSessionCalls::getModes(int descriptor, termios& modes) noexcept
{
    if (fails("getModes") || !deviceOf.contains(descriptor))
        return -1;
    modes = modesOf(descriptor);
    return 0;
}

int FakeSessionCalls::setModes(int descriptor, const termios& modes) noexcept
{
    if (fails("setModes") || !deviceOf.contains(descriptor))
        return -1;
    // Turning line editing on makes all that waits one line.
    const bool editing = (modesOf(descriptor).c_lflag & ICANON) != 0;
    // Counts a switch in either direction, so the old state has to be read before the new modes
    // are stored.
    if (descriptor == terminal && editing != ((modes.c_lflag & ICANON) != 0) && !input.empty())
        ++lineEditingSwitches;
    if (descriptor == terminal && !editing && (modes.c_lflag & ICANON) != 0 && !input.empty()) {
        // The mark must fall on the last queued byte, so the vectors are first brought to the
        // queue's length. With "ab" waiting, a read then returns both bytes, although no newline
        // follows them.
        endsLine_.resize(input.size());
        endOfFile_.resize(input.size());
        endsLine_.back() = true;
    }
    modesOf(descriptor) = modes;
    return 0;
}

int FakeSessionCalls::windowSize(int, winsize& size) noexcept
{
    size = window;
    return 0;
}

ssize_t FakeSessionCalls::write(int descriptor, const char* bytes, std::size_t size) noexcept
{
    if (fails("write") || descriptor != terminal)
        return -1;
    if (room) {
        if (*room == 0) {
            errno = EAGAIN;
            return -1;
        }
        // A short write: with room for 10, a write of 25 takes 10 and returns 10, and the next one
        // fails with EAGAIN.
        size = std::min(size, *room);
        *room -= size;
    }
    const std::string piece(bytes, size);
    written += piece;
    // The question is looked for within this one write, and only the first one schedules the
    // answers, timed from the clock at that moment.
    if (!asked && piece.find("\x1b[6n") != std::string::npos) {
        asked = true;
        for (const auto& [delay, answer] : answers)
            arrivals.emplace_back(clock + delay, answer);
    }
    if (afterWrite)
        afterWrite(piece);
    return static_cast<ssize_t>(size);
}

// Sees only what is already queued, as it does not call arrive(). With line editing off it takes
// at most one byte; with it on, one finished line, or EAGAIN if there is none.
ssize_t FakeSessionCalls::read(int, char* bytes, std::size_t size) noexcept
{
    if (fails("read"))
        return -1;
    ++reads;
    std::size_t taken = std::min<std::size_t>(1, input.size());
    std::size_t copied = taken;
    if ((modesOf(terminal).c_lflag & ICANON) != 0) {
        const std::optional<std::size_t> end = lineEnd();
        if (!end) {
            errno = EAGAIN;
            return -1;
        }
        taken = *end + 1;
        // The 0 byte that stands for Ctrl+D is removed but not handed over. "ab" and Ctrl+D gives
        // 2 bytes; Ctrl+D alone takes 1, copies 0 and so returns 0, which is end of file.
        copied = endOfFile_[*end] ? *end : taken;
    }
    if (taken == 0 || size < copied)
        return 0;
    input.copy(bytes, copied);
    input.erase(0, taken);
    endsLine_.erase(endsLine_.begin(),
        endsLine_.begin() + static_cast<std::ptrdiff_t>(std::min(taken, endsLine_.size())));
    endOfFile_.erase(endOfFile_.begin(),
        endOfFile_.begin() + static_cast<std::ptrdiff_t>(std::min(taken, endOfFile_.size())));
    return static_cast<ssize_t>(copied);
}

// Returns at once, with the clock unmoved, if input is ready. Otherwise it moves the clock to the
// timeout or the next arrival, whichever is first: with 100 ms allowed and bytes due in 30, it
// waits 30. It can thus return 0 early when those bytes finish no line.
int FakeSessionCalls::waitForInput(int, int milliseconds) noexcept
{
    const auto ready = [this] {
        return (modesOf(terminal).c_lflag & ICANON) != 0 ? lineEnd().has_value() : !input.empty();
    };
    arrive();
    if (ready())
        return 1;
    auto deadline = clock + std::chrono::milliseconds(milliseconds);
    for (const auto& arrival : arrivals)
        deadline = std::min(deadline, std::max(clock, arrival.first));
    waited += std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock);
    clock = deadline;
    arrive();
    // Runs before readiness is tested again, so keys typed by the hook count for this wait.
    if (onWait)
        onWait();
    return ready() ? 1 : 0;
}

int FakeSessionCalls::waitForOutput(int, int milliseconds) noexcept
{
    ++outputWaits;
    if (!room)
        return 1;
    if (drainedByWait == 0) {
        // A wait without a bound could never end here, so it fails instead of hanging the test.
        if (milliseconds < 0) {
            ++unboundedOutputWaits;
            errno = EDEADLK;
            return -1;
        }
        clock += std::chrono::milliseconds(milliseconds);
        waited += std::chrono::milliseconds(milliseconds);
        return 0;
    }
    *room += drainedByWait;
    return 1;
}

// The byte is recorded before the modes act on it, so `pushedBack` also holds a signal key that
// never reached the queue.
int FakeSessionCalls::pushInput(int, char byte) noexcept
{
    if (fails("pushInput"))
        return -1;
    pushedBack.push_back(byte);
    receive(byte);
    return 0;
}

int FakeSessionCalls::probePushInput(int) noexcept
{
    return fails("pushInput") ? -1 : 0;
}

// With line editing on, only finished lines count, less their Ctrl+D places: "ab", newline, "cd"
// gives 3, and "ab" with Ctrl+D gives 2.
int FakeSessionCalls::queuedInput(int, int& count) noexcept
{
    if (fails("queuedInput"))
        return -1;
    arrive();
    if ((modesOf(terminal).c_lflag & ICANON) == 0) {
        count = static_cast<int>(input.size());
        return 0;
    }
    count = 0;
    std::size_t finished = 0;
    for (std::size_t index = 0; index < input.size() && index < endsLine_.size(); ++index) {
        if (endsLine_[index])
            finished = index + 1;
    }
    for (std::size_t index = 0; index < finished; ++index) {
        if (!endOfFile_[index])
            ++count;
    }
    return 0;
}

// Arrivals still scheduled are kept and come in later.
int FakeSessionCalls::discardInput(int) noexcept
{
    ++discards;
    input.clear();
    endsLine_.clear();
    endOfFile_.clear();
    return 0;
}

int FakeSessionCalls::discardOutput(int) noexcept
{
    // `written` is not shortened; the recorded size tells a test which output came before the
    // discard.
    outputDiscards.push_back(written.size());
    if (room)
        room = roomAfterDiscard;
    return 0;
}

int FakeSessionCalls::sigaction(int signal, const struct sigaction* action, struct sigaction* previous) noexcept
{
    // The old disposition is copied out before the new one replaces it; a signal never set reports
    // SIG_DFL.
    if (previous != nullptr) {
        struct sigaction none {};
        none.sa_handler = SIG_DFL;
        const auto found = dispositions.find(signal);
        *previous = found != dispositions.end() ? found->second : none;
    }
    if (action != nullptr)
        dispositions[signal] = *action;
    return 0;
}

int FakeSessionCalls::sigprocmask(int how, const sigset_t* set, sigset_t* previous) noexcept
{
    if (previous != nullptr)
        *previous = blocked;
    if (set == nullptr)
        return 0;
    if (how == SIG_SETMASK) {
        blocked = *set;
        return 0;
    }
    for (int signal = 1; signal < NSIG; ++signal) {
        if (sigismember(set, signal) == 1) {
            if (how == SIG_BLOCK)
                sigaddset(&blocked, signal);
            else
                sigdelset(&blocked, signal);
        }
    }
    return 0;
}

// Handlers run on the caller's stack, so one raised by a typed key finishes before the next key is
// taken. A deadly signal is only recorded in `diedBy`, and control returns to the caller.
void FakeSessionCalls::deliver(int signal)
{
    const auto found = dispositions.find(signal);
    if (found != dispositions.end() && found->second.sa_handler == SIG_IGN)
        return;
    if (found != dispositions.end() && found->second.sa_handler != SIG_DFL) {
        found->second.sa_handler(signal);
        return;
    }
    if (signal == SIGTSTP || signal == SIGSTOP) {
        if (orphaned)
            return;
        ++stops;
        if (whileStopped)
            whileStopped();
        return;
    }
    if (signal != SIGCONT && signal != SIGWINCH)
        diedBy = signal;
}

int FakeSessionCalls::unshareFileTable() noexcept
{
    if (fails("unshareFileTable"))
        return -1;
    ++fileTableCopies;
    return 0;
}

int FakeSessionCalls::kill(int signal) noexcept
{
    killedBy.push_back(signal);
    deliver(signal);
    return 0;
}

// Unlike a real exit this returns, so the caller's following code still runs.
void FakeSessionCalls::exitProcess(int status) noexcept
{
    exitStatus = status;
}

// Sharing a device means sharing its modes: a change through one descriptor shows through the
// other. A separate device starts with the shell's modes, so descriptor 0 gets device 100, apart
// from the terminal's 1.
void FakeSessionCalls::addInputTerminal(int descriptor, bool sameDeviceAsTerminal)
{
    if (sameDeviceAsTerminal) {
        deviceOf[descriptor] = deviceOf[terminal];
    } else {
        deviceOf[descriptor] = descriptor + 100;
        devices[descriptor + 100] = shellModes();
    }
}

// Must be called before the question is written, since the answers are scheduled at that moment.
void FakeSessionCalls::arriveAfterQuestion(std::chrono::milliseconds delay, std::string bytes)
{
    answers.emplace_back(delay, std::move(bytes));
}

// Returns a copy of the whole queue, unfinished lines included, and takes nothing out.
std::string FakeSessionCalls::shellInput()
{
    arrive();
    return input;
}

}  // namespace kolla::testing
