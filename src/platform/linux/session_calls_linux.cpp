#include "platform/linux/session_calls_linux.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

namespace kolla::platform {

namespace {

class SystemSessionCalls final : public SessionCalls {
public:
    int openTerminal() noexcept override { return ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK); }
    int close(int descriptor) noexcept override { return ::close(descriptor); }
    bool isForeground(int descriptor) noexcept override
    {
        return ::isatty(descriptor) == 1 && ::tcgetpgrp(descriptor) == ::getpgrp();
    }
    int isTerminal(int descriptor) noexcept override { return ::isatty(descriptor); }
    int getModes(int descriptor, termios& modes) noexcept override { return ::tcgetattr(descriptor, &modes); }
    int setModes(int descriptor, const termios& modes) noexcept override
    {
        return ::tcsetattr(descriptor, TCSANOW, &modes);
    }
    int windowSize(int descriptor, winsize& size) noexcept override { return ::ioctl(descriptor, TIOCGWINSZ, &size); }
    ssize_t write(int descriptor, const char* bytes, std::size_t size) noexcept override
    {
        return ::write(descriptor, bytes, size);
    }
    ssize_t read(int descriptor, char* bytes, std::size_t size) noexcept override
    {
        return ::read(descriptor, bytes, size);
    }
    int waitForInput(int descriptor, int milliseconds) noexcept override
    {
        pollfd input{descriptor, POLLIN, 0};
        return ::poll(&input, 1, milliseconds);
    }
    int waitForOutput(int descriptor, int milliseconds) noexcept override
    {
        pollfd output{descriptor, POLLOUT, 0};
        return ::poll(&output, 1, milliseconds);
    }
    int pushInput(int descriptor, char byte) noexcept override { return ::ioctl(descriptor, TIOCSTI, &byte); }
    // The kernel checks whether the caller may push input (the tty sysctl,
    // the capability in the first user namespace, a seccomp filter, a
    // security module, the controlling terminal) before it fetches the byte:
    // a byte it cannot fetch gets EFAULT where pushing is allowed, and
    // nothing enters the queue either way.
    int probePushInput(int descriptor) noexcept override
    {
        if (unreadable_ == MAP_FAILED)
            return -1;
        if (::ioctl(descriptor, TIOCSTI, unreadable_) == 0 || errno != EFAULT)
            return -1;
        return 0;
    }
    int queuedInput(int descriptor, int& count) noexcept override { return ::ioctl(descriptor, FIONREAD, &count); }
    int discardInput(int descriptor) noexcept override { return ::tcflush(descriptor, TCIFLUSH); }
    int discardOutput(int descriptor) noexcept override { return ::tcflush(descriptor, TCOFLUSH); }
    int unshareFileTable() noexcept override { return ::unshare(CLONE_FILES); }
    int sigaction(int signal, const struct sigaction* action, struct sigaction* previous) noexcept override
    {
        return ::sigaction(signal, action, previous);
    }
    int sigprocmask(int how, const sigset_t* set, sigset_t* previous) noexcept override
    {
        return ::sigprocmask(how, set, previous);
    }
    int kill(int signal) noexcept override { return ::kill(::getpid(), signal); }
    void exitProcess(int status) noexcept override { ::_exit(status); }
    std::chrono::steady_clock::time_point now() noexcept override { return std::chrono::steady_clock::now(); }

private:
    // The probe's byte, mapped before any call is made, as mmap is no call
    // for a signal handler.
    void* unreadable_ = ::mmap(nullptr, 1, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
};

}  // namespace

SessionCalls& systemSessionCalls()
{
    // The destructor is trivial, so the object still works in exit handlers.
    static SystemSessionCalls calls;
    return calls;
}

namespace {

// Writes all of `bytes`, waiting for room until `deadline`, or for as long
// as it takes without one.
bool writeUntil(SessionCalls& calls, int descriptor, std::string_view bytes,
    std::optional<std::chrono::steady_clock::time_point> deadline) noexcept
{
    while (!bytes.empty()) {
        const ssize_t written = calls.write(descriptor, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK)
                return false;
            // The program's own description of the terminal does not wait by itself.
            int milliseconds = -1;
            if (deadline) {
                const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - calls.now());
                if (left.count() <= 0)
                    return false;
                milliseconds = static_cast<int>(left.count());
            }
            if (calls.waitForOutput(descriptor, milliseconds) < 0 && errno != EINTR)
                return false;
            continue;
        }
        if (written == 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

}  // namespace

bool writeAll(SessionCalls& calls, int descriptor, std::string_view bytes) noexcept
{
    return writeUntil(calls, descriptor, bytes, std::nullopt);
}

bool writeWithin(SessionCalls& calls, int descriptor, std::string_view bytes,
    std::chrono::steady_clock::time_point deadline) noexcept
{
    return writeUntil(calls, descriptor, bytes, deadline);
}

}  // namespace kolla::platform
