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

}  // namespace kolla::platform
