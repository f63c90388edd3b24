#pragma once

#include <chrono>

#include "platform/clock.h"

namespace kolla::testing {

// A clock whose sleeps take no time: they only move its time forward.
class FakeClock final : public platform::Clock {
public:
    TimePoint now() override { return current; }

    void sleepUntil(TimePoint wakeUp) override
    {
        ++sleeps;
        if (wakeUp > current) {
            slept += wakeUp - current;
            current = wakeUp;
        }
    }

    void advance(std::chrono::steady_clock::duration step) { current += step; }

    TimePoint current{std::chrono::hours(1)};
    int sleeps = 0;
    std::chrono::steady_clock::duration slept{};
};

}  // namespace kolla::testing
