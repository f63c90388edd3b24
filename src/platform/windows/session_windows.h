#pragma once

#include <mutex>

#include "platform/common/session_break_hooks.h"

namespace kolla::platform {

class ConsoleDisplay;

// The console for the life of the process: the one lock that every drawing
// operation and the restore hold, the display whose restore every end takes,
// the break request, and the hooks that end the process: the console's
// control handler and the crash filter.
//
// The first Ctrl+C or Ctrl+Break is the request, which the program acts on
// at its next console item. A second one before the first was acted on, and
// the console's close, a logoff or a shutdown, end the process at once: the
// console is restored first, and the process ends with STATUS_CONTROL_C_EXIT,
// as one that Ctrl+C ends does. A crash restores the console too before
// Windows reports it.
//
// The system calls the control handler on a thread of its own. The request
// is a lock-free atomic flag; the restore takes the console's lock and the
// handler ends the process without giving it back, so nothing is drawn after
// the restore and no operation is cut in half. The handler waits for the
// restore half a second at most: a console that is not being read holds the
// drawing, and the restore with it, but not the end.
class ConsoleSession {
public:
    ConsoleSession() = default;
    ~ConsoleSession();
    ConsoleSession(const ConsoleSession&) = delete;
    ConsoleSession& operator=(const ConsoleSession&) = delete;

    // Held by every operation on the console and by the restore. Recursive,
    // so that a crash on the thread that holds it can still restore.
    std::recursive_mutex& lock() { return lock_; }
    // The display drawing on the console, or none; under the lock.
    void attach(ConsoleDisplay* display) { display_ = display; }
    void detach(const ConsoleDisplay* display)
    {
        if (display_ == display)
            display_ = nullptr;
    }

    // The control handler and the crash filter: installed once, removed with
    // the previous filter back.
    void installHandlers();
    void removeHandlers();
    // True once for every recorded break request; the request is cleared.
    bool takeBreakRequest() { return breakRequest_.take(); }
    bool hasBreakRequest() const { return breakRequest_.pending(); }
    // Empties the console's input buffer.
    void discardTypeAhead();

    // What the hooks do. The control handler's answer: true for a request
    // recorded; it does not come back from any other event.
    bool onControlEvent(unsigned long event) noexcept;
    void onCrash() noexcept;
    // Takes the lock and restores the display; the lock is never given back.
    // On any thread, the one of an end's restore among them.
    void restoreForExit() noexcept;

private:
    [[noreturn]] void endAfterRestore() noexcept;

    std::recursive_mutex lock_;
    ConsoleDisplay* display_ = nullptr;
    BreakRequest breakRequest_;
    bool installed_ = false;
    void* input_ = nullptr;
    void* previousFilter_ = nullptr;
};

}  // namespace kolla::platform
