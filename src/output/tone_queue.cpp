#include "output/tone_queue.h"

#include <algorithm>
#include <chrono>

namespace kolla {

namespace {

constexpr std::chrono::milliseconds toneLength{250};

}  // namespace

ToneQueue::ToneQueue(platform::Display& display, platform::Clock& clock, PrintChecks& checks)
    : display_(display), clock_(clock), checks_(checks)
{
}

// From a break request on no tone starts: the run ends at its next item.
void ToneQueue::add()
{
    if (!display_.hasSpeaker() || checks_.breakRequested())
        return;
    platform::Clock::TimePoint now = clock_.now();
    while (count_ > 0 && ends_[first_] <= now) {
        first_ = (first_ + 1) % places;
        --count_;
    }
    if (count_ == places) {
        // Every place is taken: wait until the oldest tone has ended.
        display_.flush();
        if (!waitUntil(ends_[first_]))
            return;
        now = std::max(clock_.now(), ends_[first_]);
        first_ = (first_ + 1) % places;
        --count_;
    }
    const platform::Clock::TimePoint start = count_ > 0 ? ends_[(first_ + count_ - 1) % places] : now;
    ends_[(first_ + count_) % places] = start + toneLength;
    ++count_;
    display_.beep();
}

void ToneQueue::waitForAll()
{
    if (count_ > 0) {
        const platform::Clock::TimePoint lastEnd = ends_[(first_ + count_ - 1) % places];
        display_.flush();
        waitUntil(lastEnd);
    }
    first_ = 0;
    count_ = 0;
}

// False when a break request ended the wait first.
bool ToneQueue::waitUntil(platform::Clock::TimePoint end)
{
    while (clock_.now() < end) {
        if (checks_.breakRequested())
            return false;
        clock_.sleepUntil(end);
    }
    return true;
}

}  // namespace kolla
