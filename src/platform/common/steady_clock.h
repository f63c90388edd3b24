#pragma once

#include "platform/clock.h"

namespace kolla::platform {

// The host's monotonic clock. A sleep lasts a few milliseconds at most.
class SteadyClock final : public Clock {
public:
    TimePoint now() override;
    void sleepUntil(TimePoint wakeUp) override;
};

}  // namespace kolla::platform
