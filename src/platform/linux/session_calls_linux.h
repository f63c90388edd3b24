#pragma once

#include <signal.h>
#include <sys/ioctl.h>
#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <cstddef>
#include <string_view>

namespace kolla::platform {

// The system calls of the terminal session, each as the call of the same
// name does it, so that tests can put a fake in their place and make any of
// them fail. Every one may be called from a signal handler: an implementation
// must stay async-signal-safe.
class SessionCalls {
public:
    // open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK): the
    // program's own open file description, whose writes return at once
    // with what the terminal took.
    virtual int openTerminal() noexcept = 0;
    virtual int close(int descriptor) noexcept = 0;
    // isatty, and the terminal's foreground process group is this process's.
    virtual bool isForeground(int descriptor) noexcept = 0;
    virtual int isTerminal(int descriptor) noexcept = 0;
    virtual int getModes(int descriptor, termios& modes) noexcept = 0;
    // tcsetattr with TCSANOW.
    virtual int setModes(int descriptor, const termios& modes) noexcept = 0;
    // ioctl TIOCGWINSZ.
    virtual int windowSize(int descriptor, winsize& size) noexcept = 0;
    virtual ssize_t write(int descriptor, const char* bytes, std::size_t size) noexcept = 0;
    virtual ssize_t read(int descriptor, char* bytes, std::size_t size) noexcept = 0;
    // poll for input: above 0 when some is there, 0 when the time ran out.
    virtual int waitForInput(int descriptor, int milliseconds) noexcept = 0;
    // poll until a write can take bytes (or the terminal has hung up); -1
    // waits for as long as it takes.
    virtual int waitForOutput(int descriptor, int milliseconds) noexcept = 0;
    // ioctl TIOCSTI: the byte goes back into the terminal's input queue.
    virtual int pushInput(int descriptor, char byte) noexcept = 0;
    // 0 where pushInput would be let put bytes back; asks the kernel without
    // putting anything into the queue.
    virtual int probePushInput(int descriptor) noexcept = 0;
    // ioctl FIONREAD: with line editing on, the bytes of the finished lines only.
    virtual int queuedInput(int descriptor, int& count) noexcept = 0;
    // tcflush TCIFLUSH.
    virtual int discardInput(int descriptor) noexcept = 0;
    // tcflush TCOFLUSH: what was written and the terminal has not read yet.
    virtual int discardOutput(int descriptor) noexcept = 0;
    virtual int sigaction(int signal, const struct sigaction* action, struct sigaction* previous) noexcept = 0;
    virtual int sigprocmask(int how, const sigset_t* set, sigset_t* previous) noexcept = 0;
    // unshare(CLONE_FILES): the calling thread gets a copy of the file
    // table for its own, and the others keep theirs to themselves.
    virtual int unshareFileTable() noexcept = 0;
    // kill with this process as the target.
    virtual int kill(int signal) noexcept = 0;
    // _exit; only a fake comes back.
    virtual void exitProcess(int status) noexcept = 0;
    virtual std::chrono::steady_clock::time_point now() noexcept = 0;

protected:
    ~SessionCalls() = default;
};

// The calls of the running system.
SessionCalls& systemSessionCalls();

// Writes all of `bytes`, again after an interruption; false once the
// terminal takes no more. Safe in a signal handler.
bool writeAll(SessionCalls& calls, int descriptor, std::string_view bytes) noexcept;
// The same, waiting for room only until `deadline`: false when the terminal
// has not taken everything by then.
bool writeWithin(SessionCalls& calls, int descriptor, std::string_view bytes,
    std::chrono::steady_clock::time_point deadline) noexcept;

}  // namespace kolla::platform
