#pragma once

#include "platform/common/session_break_hooks.h"
#include "platform/windows/session_windows.h"

namespace kolla::platform {

// The break request as Ctrl+C or Ctrl+Break, with the console's other ends
// and a crash, and the console's input buffer for discarding typed-ahead
// keys.
using WindowsBreakHooks = SessionBreakHooks<ConsoleSession>;

// The exit status of a process that a break ended.
int breakExitStatus() noexcept;

}  // namespace kolla::platform
