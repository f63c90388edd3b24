#pragma once

#include <termios.h>

#include <array>
#include <atomic>

#include "platform/host_files.h"
#include "platform/linux/session_calls_linux.h"

namespace kolla::platform {

// The raw mode of every terminal read as an input file: bytes come one by
// one, unechoed and untranslated. The terminal session gives the modes found
// back at every end and at a stop, and takes them again after a continue;
// for that the slots are read from signal handlers too.
class InputTerminals {
public:
    explicit InputTerminals(SessionCalls& calls) : calls_(calls) {}
    InputTerminals(const InputTerminals&) = delete;
    InputTerminals& operator=(const InputTerminals&) = delete;

    // Nothing to do for a descriptor that is not a terminal.
    HostResult<void> setRaw(int descriptor);
    // The modes as found; nothing for any other descriptor.
    HostResult<void> restore(int descriptor);
    void restoreAll();

    // For the signal path: every input's modes as found, last first, and the
    // raw modes again.
    void giveBack() noexcept;
    void takeAgain() noexcept;

private:
    struct Slot {
        std::atomic<int> descriptor{-1};
        termios found{};
        termios raw{};
    };

    SessionCalls& calls_;
    std::array<Slot, 8> slots_{};
};

}  // namespace kolla::platform
