#include "platform/common/steady_clock.h"

#include <algorithm>
#include <thread>

namespace kolla::platform {

namespace {

// Short enough that a break request ends a wait at once for the user.
constexpr std::chrono::milliseconds longestSleep{20};

}  // namespace

Clock::TimePoint SteadyClock::now()
{
    return std::chrono::steady_clock::now();
}

void SteadyClock::sleepUntil(TimePoint wakeUp)
{
    std::this_thread::sleep_until(std::min(wakeUp, now() + longestSleep));
}

}  // namespace kolla::platform
