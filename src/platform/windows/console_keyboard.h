#pragma once

#include "platform/keyboard.h"

namespace kolla::platform {

// The break request on Windows. The first Ctrl+C or Ctrl+Break is the
// request, which the program acts on at its next console item. A second one
// before the first was acted on, and the console's close, a logoff or a
// shutdown, end the process at once: the console is restored first, and the
// process ends with STATUS_CONTROL_C_EXIT, as one that Ctrl+C ends does.
// A crash restores the console too before Windows reports it.
//
// The system calls the handler on a thread of its own. The request is a
// lock-free atomic flag; the restore takes the console's lock, so it never
// meets the main thread halfway through a drawing.
class ConsoleKeyboard final : public Keyboard {
public:
    ConsoleKeyboard() = default;
    ~ConsoleKeyboard();
    ConsoleKeyboard(const ConsoleKeyboard&) = delete;
    ConsoleKeyboard& operator=(const ConsoleKeyboard&) = delete;

    void installHooks() override;
    void removeHooks() override;
    bool takeBreakRequest() override;
    // Empties the console's input buffer.
    void discardTypeAhead() override;

private:
    bool installed_ = false;
    void* input_ = nullptr;
    void* previousFilter_ = nullptr;
};

// The exit status of a process that a break ended.
int breakExitStatus() noexcept;

}  // namespace kolla::platform
