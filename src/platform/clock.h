#pragma once

#include <chrono>

namespace kolla::platform {

// Time as the beep queue needs it; tests substitute a clock that never sleeps.
class Clock {
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    virtual TimePoint now() = 0;
    // May come back early, so that the caller can look at what has happened
    // meanwhile (a break request) and sleep again.
    virtual void sleepUntil(TimePoint wakeUp) = 0;

protected:
    ~Clock() = default;
};

}  // namespace kolla::platform
