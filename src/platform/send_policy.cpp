/*
 * Reports bytes as due once enough have gathered or a delay has passed.
 */
#include "platform/send_policy.h"

namespace kolla::platform {

SendPolicy::SendPolicy(Clock& clock, std::size_t size, std::chrono::steady_clock::duration delay)
    : clock_(clock), size_(size), delay_(delay)
{
}

bool SendPolicy::due(std::size_t gathered)
{
    if (gathered == 0)
        return false;
    if (gathered >= size_)
        return true;
    const Clock::TimePoint now = clock_.now();
    // Later calls keep this deadline, so a steady trickle cannot postpone sending.
    if (!waiting_) {
        waiting_ = true;
        deadline_ = now + delay_;
    }
    return now >= deadline_;
}

}  // namespace kolla::platform
