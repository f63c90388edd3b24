#include "platform/standard_streams_linux.h"

#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <string_view>

namespace kolla::platform {

namespace {

bool writeAll(int descriptor, std::string_view text)
{
    while (!text.empty()) {
        const ssize_t written = ::write(descriptor, text.data(), text.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        text.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

}  // namespace

bool LinuxStandardStreams::writeOutput(std::string_view text)
{
    return writeAll(STDOUT_FILENO, text);
}

void LinuxStandardStreams::writeError(std::string_view text)
{
    static_cast<void>(writeAll(STDERR_FILENO, text));
}

bool LinuxStandardStreams::errorShowsOnScreen()
{
    // The kernel gives a terminal's session only to a process whose
    // controlling terminal it is, so tcgetsid succeeds for descriptor 2
    // exactly when it is the terminal that /dev/tty stands for. A comparison
    // of device numbers cannot tell: /dev/tty has a number of its own.
    if (::isatty(STDERR_FILENO) != 1 || ::tcgetsid(STDERR_FILENO) != ::getsid(0))
        return false;
    return ::tcgetpgrp(STDERR_FILENO) == ::getpgrp();
}

}  // namespace kolla::platform
