/*
 * Reads the steady clock and sleeps on it until the full wake-up time.
 */
#include "platform/clock.h"

#include <thread>

namespace kolla::platform {

Clock::TimePoint SteadyClock::now()
{
    return std::chrono::steady_clock::now();
}

void SteadyClock::sleepUntil(TimePoint wakeUp)
{
    std::this_thread::sleep_until(wakeUp);
}

}  // namespace kolla::platform
