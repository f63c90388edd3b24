#pragma once

namespace kolla::platform {

// A signal that ends the process at once (SIGTERM, SIGHUP, a second SIGINT)
// must still leave the terminal usable. The terminal registers a function
// that puts it back as it was found; the signal handler calls it before the
// process dies. The function must be async-signal-safe: write(2) and
// tcsetattr(3) of data prepared in advance, nothing that allocates or locks.
using EmergencyRestore = void (*)() noexcept;

// Registers the function, or none with nullptr. Safe to call at any time.
void setEmergencyRestore(EmergencyRestore restore) noexcept;

// Calls the registered function, if any. Async-signal-safe.
void runEmergencyRestore() noexcept;

// Ctrl+Z (SIGTSTP) stops the process; while it is stopped the shell owns the
// terminal, which must then be as after an end. The terminal registers what
// to do before the stop and once the process continues (SIGCONT, also after
// a stop that the program did not see coming); the handlers call them.
// Both must be async-signal-safe, like the emergency restore.
using StopHook = void (*)() noexcept;

// Registers the hooks, or none with nullptr. Safe to call at any time.
void setStopHooks(StopHook beforeStop, StopHook afterContinue) noexcept;

// Call the registered hooks, if any. Async-signal-safe.
void runBeforeStop() noexcept;
void runAfterContinue() noexcept;

}  // namespace kolla::platform
