#pragma once

#include <chrono>
#include <cstddef>

#include "platform/clock.h"

namespace kolla::platform {

// When output that a display gathers goes out on its own: once `size` bytes
// have gathered, or once the oldest byte not sent yet has waited `delay`,
// whichever comes first. Each write to a terminal costs the terminal far
// more than the bytes it carries, so pieces of tens of KiB keep both sides
// busy; a few milliseconds are below what a person can see, as a screen
// shows a frame in about 16. Waits for input and the end of the run are the
// display's caller's business: it sends everything there anyway.
class SendPolicy {
public:
    static constexpr std::size_t defaultSize = 32 * 1024;
    static constexpr std::chrono::milliseconds defaultDelay{4};

    explicit SendPolicy(Clock& clock, std::size_t size = defaultSize,
        std::chrono::steady_clock::duration delay = defaultDelay);

    // After something was gathered, `gathered` bytes now in all: true when
    // they are to go out now. The first call after a sending starts the wait.
    bool due(std::size_t gathered);
    // Everything gathered went out.
    void sent() { waiting_ = false; }

private:
    Clock& clock_;
    std::size_t size_;
    std::chrono::steady_clock::duration delay_;
    bool waiting_ = false;
    Clock::TimePoint deadline_{};
};

}  // namespace kolla::platform
