#pragma once

#include <array>

#include "output/print_checks.h"
#include "platform/clock.h"
#include "platform/display.h"

namespace kolla {

// The tones of byte 7: each sounds about a quarter of a second, one after
// the other, and up to 32 may be sounding or waiting at a time, so that a
// line of them does not hold the output up until the queue is full.
class ToneQueue {
public:
    ToneQueue(platform::Display& display, platform::Clock& clock, PrintChecks& checks);

    // Queues one tone behind those waiting and starts it on the display. With
    // every place taken, the screen is shown and the oldest tone waited for
    // first. Nothing happens without a speaker or from a break request on.
    void add();
    // Waits until every queued tone has sounded, or until a break request;
    // the queue is empty afterwards.
    void waitForAll();

private:
    bool waitUntil(platform::Clock::TimePoint end);

    platform::Display& display_;
    platform::Clock& clock_;
    PrintChecks& checks_;

    // End times of the tones still sounding or waiting, oldest first, in a ring.
    static constexpr int places = 32;
    std::array<platform::Clock::TimePoint, places> ends_{};
    int first_ = 0;
    int count_ = 0;
};

}  // namespace kolla
