// The tone queue: 32 places of a quarter second each, the screen shown
// before any wait, and a break request ending every wait.

#include "output/tone_queue.h"

#include <gtest/gtest.h>

#include <chrono>

#include "fakes/fake_clock.h"
#include "fakes/fake_display.h"

namespace kolla {
namespace {

class FakeBreak final : public PrintChecks {
public:
    void checkBreak() override {}
    void checkPendingError() override {}
    bool breakRequested() override { return breakPending; }

    bool breakPending = false;
};

struct ToneQueueTest : ::testing::Test {
    void add(int count)
    {
        for (int tone = 0; tone < count; ++tone)
            tones.add();
    }

    testing::FakeDisplay display{{25, 80}, {1, 1}};
    testing::FakeClock clock;
    FakeBreak checks;
    ToneQueue tones{display, clock, checks};
    const std::chrono::milliseconds tone{250};
};

TEST_F(ToneQueueTest, ThirtyTwoBeepsGoOnAtOnce)
{
    add(32);
    EXPECT_EQ(display.beeps, 32);
    EXPECT_EQ(clock.sleeps, 0);
}

TEST_F(ToneQueueTest, FurtherBeepWaitsForAFreePlace)
{
    const auto start = clock.current;
    add(34);
    EXPECT_EQ(display.beeps, 34);
    EXPECT_EQ(clock.current - start, 2 * tone) << "the 33rd waits for the first tone, the 34th for the second";
    EXPECT_EQ(display.unflushedChanges, 1) << "all but the tone started after the last wait was shown before it";
}

TEST_F(ToneQueueTest, EndedTonesFreeTheirPlaces)
{
    add(32);
    clock.advance(4 * tone);
    add(4);
    EXPECT_EQ(clock.sleeps, 0);

    // Once every tone has ended, the next one sounds from now on.
    clock.advance(40 * tone);
    const auto start = clock.current;
    add(1);
    tones.waitForAll();
    EXPECT_EQ(clock.current - start, tone);
}

TEST_F(ToneQueueTest, WaitForAllWaitsUntilTheLastOneEnds)
{
    const auto start = clock.current;
    add(3);
    clock.advance(tone / 2);
    tones.waitForAll();
    EXPECT_EQ(clock.current - start, 3 * tone);
    EXPECT_EQ(display.unflushedChanges, 0) << "shown before waiting";
    tones.waitForAll();
    EXPECT_EQ(clock.current - start, 3 * tone) << "an empty queue does not wait";
}

TEST_F(ToneQueueTest, WithoutASpeakerBeepsAreSkipped)
{
    display.speaker = false;
    add(40);
    tones.waitForAll();
    EXPECT_EQ(display.beeps, 0);
    EXPECT_EQ(clock.sleeps, 0);
}

// A break request that comes while the queue waits for a free place ends
// the wait; no further tone starts, and the end waits for none of them. The
// request comes during the clock's first sleep and wakes it.
class BreakingClock final : public platform::Clock {
public:
    explicit BreakingClock(FakeBreak& checks) : checks_(checks) {}

    TimePoint now() override { return clock.now(); }
    void sleepUntil(TimePoint wakeUp) override
    {
        if (checks_.breakPending) {
            clock.sleepUntil(wakeUp);
            return;
        }
        // The request wakes the first sleep halfway.
        clock.sleepUntil(clock.now() + (wakeUp - clock.now()) / 2);
        checks_.breakPending = true;
    }

    testing::FakeClock clock;

private:
    FakeBreak& checks_;
};

TEST(ToneQueueBreak, BreakEndsTheWaitForTheTones)
{
    const std::chrono::milliseconds tone{250};
    testing::FakeDisplay display({25, 80}, {1, 1});
    FakeBreak checks;
    BreakingClock clock(checks);
    ToneQueue tones(display, clock, checks);
    for (int count = 0; count < 200; ++count)
        tones.add();
    EXPECT_EQ(display.beeps, 32) << "the 33rd waited for a place; no tone after the request";
    EXPECT_EQ(clock.clock.slept, tone / 2) << "the wait ends with the request";
    tones.waitForAll();
    EXPECT_EQ(clock.clock.slept, tone / 2) << "the end waits for no tone after a request";
    EXPECT_EQ(display.unflushedChanges, 0);
    tones.add();
    EXPECT_EQ(display.beeps, 32) << "no tone starts after the request, though every place is free";
}

}  // namespace
}  // namespace kolla
