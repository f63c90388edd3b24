#pragma once

#include "platform/common/session_break_hooks.h"
#include "platform/linux/session_linux.h"

namespace kolla::platform {

// The break request as SIGINT, with the other signals that the terminal
// session handles, and the terminal's input queue for discarding
// typed-ahead keys.
using LinuxBreakHooks = SessionBreakHooks<TerminalSession>;

// Ends the process by SIGINT with its default action, as an interrupted
// program does, so that a shell loop around the program stops too.
[[noreturn]] void endProcessByInterrupt() noexcept;

}  // namespace kolla::platform
