#include "screen/send_policy.h"

namespace kolla::screen {

SendPolicy::SendPolicy(platform::Clock& clock, std::size_t size, std::chrono::steady_clock::duration delay,
    std::size_t checkEvery)
    : clock_(clock), size_(size), delay_(delay), checkEvery_(checkEvery)
{
}

void SendPolicy::sent(std::size_t left)
{
    left_ = left;
    if (left == 0) {
        waiting_ = false;
        nextCheck_ = 1;
        return;
    }
    waiting_ = true;
    deadline_ = clock_.now() + delay_;
    nextCheck_ = left + checkEvery_;
}

bool SendPolicy::dueByTime(std::size_t gathered)
{
    const platform::Clock::TimePoint now = clock_.now();
    if (!waiting_) {
        waiting_ = true;
        deadline_ = now + delay_;
    }
    nextCheck_ = gathered + checkEvery_;
    return now >= deadline_;
}

}  // namespace kolla::screen
