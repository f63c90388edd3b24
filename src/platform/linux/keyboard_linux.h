#pragma once

#include "platform/keyboard.h"
#include "platform/linux/terminal_session_linux.h"

namespace kolla::platform {

// The break request as SIGINT, with the other signals that the terminal
// session handles, and the terminal's input queue for discarding
// typed-ahead keys: all of it the session's.
class LinuxKeyboard final : public Keyboard {
public:
    explicit LinuxKeyboard(TerminalSession& session) : session_(session) {}
    ~LinuxKeyboard() { removeHooks(); }
    LinuxKeyboard(const LinuxKeyboard&) = delete;
    LinuxKeyboard& operator=(const LinuxKeyboard&) = delete;

    void installHooks() override { session_.installHandlers(); }
    void removeHooks() override { session_.removeHandlers(); }
    bool takeBreakRequest() override { return session_.takeBreakRequest(); }
    void discardTypeAhead() override { session_.discardTypeAhead(); }

private:
    TerminalSession& session_;
};

// Ends the process by SIGINT with its default action, as an interrupted
// program does, so that a shell loop around the program stops too.
[[noreturn]] void endProcessByInterrupt() noexcept;

}  // namespace kolla::platform
