#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/linux/session_calls_linux.h"

namespace kolla::testing {

// The system as the terminal session sees it: terminals as modes and an
// input queue, signal dispositions, a clock that moves only while a call
// waits. Input, typed or pushed back, goes through the terminal's modes as
// a line discipline takes it: signal keys, Ctrl+V quoting, Backspace, Ctrl+D
// and line ends (VEOL and VEOL2 too) where line editing is on, which also
// makes a read take one whole line, and the queue's size. A call named in `failures` fails with that errno (pushInput's
// failure also refuses probePushInput). kill() runs what
// the disposition says: a handler, a stop (the process comes back at once,
// after `whileStopped`), or the death by the signal, recorded.
class FakeSessionCalls final : public platform::SessionCalls {
public:
    static constexpr int terminal = 3;
    // The kernel's input queue, as N_TTY_BUF_SIZE.
    static constexpr std::size_t queueSize = 4096;

    FakeSessionCalls();

    int openTerminal() noexcept override;
    int close(int descriptor) noexcept override;
    bool isForeground(int descriptor) noexcept override;
    int isTerminal(int descriptor) noexcept override;
    int getModes(int descriptor, termios& modes) noexcept override;
    int setModes(int descriptor, const termios& modes) noexcept override;
    int windowSize(int descriptor, winsize& size) noexcept override;
    ssize_t write(int descriptor, const char* bytes, std::size_t size) noexcept override;
    ssize_t read(int descriptor, char* bytes, std::size_t size) noexcept override;
    int waitForInput(int descriptor, int milliseconds) noexcept override;
    int waitForOutput(int descriptor, int milliseconds) noexcept override;
    int pushInput(int descriptor, char byte) noexcept override;
    int probePushInput(int descriptor) noexcept override;
    int queuedInput(int descriptor, int& count) noexcept override;
    int discardInput(int descriptor) noexcept override;
    int discardOutput(int descriptor) noexcept override;
    int sigaction(int signal, const struct sigaction* action, struct sigaction* previous) noexcept override;
    int sigprocmask(int how, const sigset_t* set, sigset_t* previous) noexcept override;
    int unshareFileTable() noexcept override;
    int kill(int signal) noexcept override;
    void exitProcess(int status) noexcept override;
    std::chrono::steady_clock::time_point now() noexcept override { return clock; }

    // A signal arriving: its handler runs, or its default action.
    void deliver(int signal);
    // Another terminal, read as an input file, on its own device or on the
    // terminal's own.
    void addInputTerminal(int descriptor, bool sameDeviceAsTerminal);
    termios& modesOf(int descriptor) { return devices[deviceOf.at(descriptor)]; }
    // Input that arrives so long after the first ESC [ 6 n; more than one
    // arrival may be set.
    void arriveAfterQuestion(std::chrono::milliseconds delay, std::string bytes);
    // Keys typed now, taken with the terminal's modes of now.
    void type(std::string_view keys);
    // What the shell reads once the program is gone, with line editing off
    // (as a line editor reads): what has arrived by now and was never read,
    // the bytes pushed back among it where they went.
    std::string shellInput();

    static termios shellModes();

    std::map<std::string, int> failures;
    bool foreground = true;
    std::string written;
    // The input queue; the end of a line that Ctrl+D ended is a 0 byte here.
    std::string input;
    std::string pushedBack;
    // Bytes that a full queue did not take.
    int dropped = 0;
    // Switches of line editing while input was queued, each of which
    // finishes the line pending.
    int lineEditingSwitches = 0;
    int reads = 0;
    // The signals that keys raised on their way into the queue.
    std::vector<int> raisedByInput;
    std::vector<int> killedBy;
    int diedBy = 0;
    int exitStatus = -1;
    int stops = 0;
    // In an orphaned process group the kernel drops a stop signal.
    bool orphaned = false;
    int discards = 0;
    // What happens while the process is stopped, such as the shell writing.
    std::function<void()> whileStopped;
    // Called at the end of every wait for input, the clock moved on.
    std::function<void()> onWait;
    // Called after every write to the terminal.
    std::function<void(const std::string&)> afterWrite;
    // Without a value the terminal takes every write whole; with one, it
    // takes that many bytes more and then fails writes with EAGAIN, until a
    // wait for output, which lets it take `drainedByWait` bytes more. With
    // none drained the terminal reads nothing: a wait lasts as long as it
    // may, and one without a bound is counted and fails.
    std::optional<std::size_t> room;
    std::size_t drainedByWait = 4096;
    int unboundedOutputWaits = 0;
    // The size of `written` at each discard of the output; a discard leaves
    // `roomAfterDiscard` bytes of room.
    std::vector<std::size_t> outputDiscards;
    int fileTableCopies = 0;
    std::size_t roomAfterDiscard = 4096;
    // The terminal's window, as TIOCGWINSZ tells it.
    winsize window{25, 80, 0, 0};
    int outputWaits = 0;
    std::chrono::steady_clock::time_point clock{};
    std::chrono::milliseconds waited{0};
    std::map<int, struct sigaction> dispositions;
    sigset_t blocked{};

private:
    bool fails(const char* call) noexcept;
    void arrive() noexcept;
    void receive(char byte) noexcept;
    // Where the first complete line of the queue ends, if one does.
    std::optional<std::size_t> lineEnd() const;

    std::map<int, int> deviceOf;
    std::map<int, termios> devices;
    std::vector<std::pair<std::chrono::steady_clock::time_point, std::string>> arrivals;
    std::vector<std::pair<std::chrono::milliseconds, std::string>> answers;
    bool asked = false;
    // Which bytes of the queue end a line, and which of those Ctrl+D ended.
    std::vector<bool> endsLine_;
    std::vector<bool> endOfFile_;
    bool quoteNext_ = false;
};

}  // namespace kolla::testing
