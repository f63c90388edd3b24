#pragma once

#include "platform/keyboard.h"

namespace kolla::platform {

// The break request as SIGINT, the termination signals, Ctrl+Z (SIGTSTP and
// SIGCONT), and the terminal's input queue for discarding typed-ahead keys.
class LinuxKeyboard final : public Keyboard {
public:
    LinuxKeyboard() = default;
    ~LinuxKeyboard();
    LinuxKeyboard(const LinuxKeyboard&) = delete;
    LinuxKeyboard& operator=(const LinuxKeyboard&) = delete;

    void installHooks() override;
    void removeHooks() override;
    bool takeBreakRequest() override;
    void clearBreakRequest() override;
    void discardTypeAhead() override;

private:
    bool installed_ = false;
    int terminal_ = -1;
};

// Ends the process by SIGINT with its default action, as an interrupted
// program does, so that a shell loop around the program stops too.
[[noreturn]] void endProcessByInterrupt() noexcept;

}  // namespace kolla::platform
