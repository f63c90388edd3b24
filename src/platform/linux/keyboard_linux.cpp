/*
 * Clears the handler and the mask that could keep a raised SIGINT from ending the process.
 */
#include "platform/linux/keyboard_linux.h"

#include <csignal>

#include <unistd.h>

namespace kolla::platform {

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
    // Fallback with status 130 (128 + 2), as shells report SIGINT.
    _exit(128 + SIGINT);
}

}  // namespace kolla::platform
