#include "platform/linux/standard_streams_linux.h"

#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <string_view>

namespace kolla::platform {

bool LinuxStandardStreams::writeAll(StandardStream stream, std::string_view text)
{
    const int descriptor = stream == StandardStream::output ? STDOUT_FILENO : STDERR_FILENO;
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

bool LinuxStandardStreams::errorShowsOnScreen()
{
    // The kernel tells a terminal's foreground process group only to a
    // process whose controlling terminal it is, and fails for any other
    // descriptor: equal to our own group, descriptor 2 is the terminal that
    // /dev/tty stands for and we are in its foreground, as the screen needs.
    // Device numbers cannot tell, as /dev/tty has a number of its own.
    return ::tcgetpgrp(STDERR_FILENO) == ::getpgrp();
}

}  // namespace kolla::platform
