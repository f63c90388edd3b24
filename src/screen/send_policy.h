#pragma once

#include <chrono>
#include <cstddef>

#include "platform/clock.h"

namespace kolla::screen {

// When output that a display gathers goes out on its own: once `size` bytes
// have gathered, or once the oldest byte not sent yet has waited `delay`,
// whichever comes first. One write per small item would cost the terminal
// more than the bytes it carries; pieces that are too large keep it idle
// while the program draws the next one, since the way to a terminal holds
// only so much in flight: pieces of a moderate size let both sides work at
// once. A delay of a few milliseconds is shorter than a screen's frame, too
// short for a person to see. Reading the clock costs more than drawing a
// character, so after the first byte it is read again only once another
// `checkEvery` bytes have gathered. A terminal busy with earlier bytes may
// take only part of a sending: what it left counts as waiting since that
// try, and the next try comes by the same bounds, a size or a delay later.
// Waits for input and the end of the run are the caller's business: it
// sends everything there.
class SendPolicy {
public:
    static constexpr std::size_t defaultSize = 8 * 1024;
    static constexpr std::chrono::milliseconds defaultDelay{4};
    static constexpr std::size_t defaultCheckEvery = 256;

    explicit SendPolicy(platform::Clock& clock, std::size_t size = defaultSize,
        std::chrono::steady_clock::duration delay = defaultDelay, std::size_t checkEvery = defaultCheckEvery);

    // After something was gathered, `gathered` bytes now in all: true when
    // they are to go out now. The first call after a sending starts the wait.
    bool due(std::size_t gathered)
    {
        if (gathered >= left_ + size_)
            return true;
        if (gathered < nextCheck_)
            return false;
        return dueByTime(gathered);
    }
    // A sending went out, all but `left` bytes of it, which the terminal did
    // not take yet.
    void sent(std::size_t left = 0);

private:
    bool dueByTime(std::size_t gathered);

    platform::Clock& clock_;
    std::size_t size_;
    std::chrono::steady_clock::duration delay_;
    std::size_t checkEvery_;
    bool waiting_ = false;
    // What the last sending left unsent.
    std::size_t left_ = 0;
    // The gathered size at which the clock is read next; the first byte reads it.
    std::size_t nextCheck_ = 1;
    platform::Clock::TimePoint deadline_{};
};

}  // namespace kolla::screen
