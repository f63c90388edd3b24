#include "screen/send_policy.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <ostream>
#include <random>
#include <vector>

#include "fakes/fake_clock.h"

namespace kolla::platform {
namespace {

using namespace std::chrono_literals;

// One call of the display: the clock moves on, then `gathered` bytes wait in
// all and the policy is asked; when due, the sending leaves `left` bytes
// that the terminal did not take.
struct Step {
    std::chrono::steady_clock::duration after;
    std::size_t gathered;
    bool due;
    std::size_t left = 0;
};

struct PolicyCase {
    const char* name;
    // 0: the clock is read at every call.
    std::size_t checkEvery;
    std::vector<Step> steps;

    friend std::ostream& operator<<(std::ostream& stream, const PolicyCase& policy) { return stream << policy.name; }
};

class SendPolicyScript : public ::testing::TestWithParam<PolicyCase> {};

TEST_P(SendPolicyScript, SendsAtTheSizeOrOnceTheOldestByteHasWaitedTheDelay)
{
    testing::FakeClock clock;
    screen::SendPolicy policy(clock, 1000, 4ms, GetParam().checkEvery);
    int step = 0;
    for (const Step& call : GetParam().steps) {
        clock.advance(call.after);
        const bool due = policy.due(call.gathered);
        EXPECT_EQ(due, call.due) << "step " << step;
        if (due)
            policy.sent(call.left);
        ++step;
    }
    EXPECT_EQ(clock.sleeps, 0) << "the policy never waits itself";
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, SendPolicyScript, ::testing::Values(
    PolicyCase{"NothingGatheredIsNeverDue", 0, {{0ms, 0, false}, {1s, 0, false}, {1h, 0, false}}},
    PolicyCase{"DueWhenTheFirstByteHasWaitedTheDelay", 0,
        {{0ms, 10, false}, {1ms, 20, false}, {2999us, 30, false}, {999ns, 35, false}, {1ns, 40, true}}},
    PolicyCase{"TheWaitStartsWithTheFirstByteNotTheLastSending", 0,
        {{0ms, 10, false}, {4ms, 10, true}, {10ms, 5, false}, {3ms, 8, false}, {1ms, 9, true}}},
    PolicyCase{"ALongPauseMakesTheNextCallDue", 0, {{0ms, 10, false}, {1h, 11, true}}},
    PolicyCase{"TheSizeIsDueAtOnce", 0, {{0ms, 999, false}, {0ms, 1000, true}, {0ms, 5000, true}}},
    PolicyCase{"AfterASendingBySizeTheWaitStartsAnew", 0,
        {{0ms, 10, false}, {3ms, 1200, true}, {0ms, 10, false}, {3ms, 20, false}, {1ms, 30, true}}},
    // The clock is read at 10 bytes, then at 110 and on from there.
    PolicyCase{"TheClockIsReadOncePerStepOfBytes", 100,
        {{0ms, 10, false}, {5ms, 50, false}, {0ms, 109, false}, {0ms, 110, true},
         {0ms, 20, false}, {3ms, 119, false}, {0ms, 120, false}, {1ms, 219, false}, {0ms, 220, true}}},
    PolicyCase{"TheSizeNeedsNoClock", 100, {{0ms, 10, false}, {0ms, 1000, true}}},
    // What the terminal left has waited since the try; the size counts on top of it.
    PolicyCase{"WhatATryLeftIsDueTheDelayAfterTheTry", 0,
        {{0ms, 1200, true, 700}, {3ms, 800, false}, {999us, 810, false}, {1us, 820, true}}},
    PolicyCase{"WhatATryLeftIsDueOnceTheSizeHasGatheredOnTopOfIt", 0,
        {{0ms, 1200, true, 700}, {0ms, 1699, false}, {0ms, 1700, true}, {0ms, 10, false}}}),
    [](const ::testing::TestParamInfo<PolicyCase>& info) { return std::string(info.param.name); });
// clang-format on

// The bound that the terminal lives with: gathered output stays below
// 8 KiB, and waits no longer than 4 ms plus the drawing of the next 256
// bytes, whatever the pace of the drawing.
TEST(SendPolicy, NothingWaitsLongerThanTheBoundWhileDrawingGoesOn)
{
    testing::FakeClock clock;
    screen::SendPolicy policy(clock);
    std::mt19937 random(17);
    // Slow drawing, where the delay decides, and bursts, where the size does.
    std::uniform_int_distribution<int> slowPause(0, 1500);
    std::uniform_int_distribution<std::size_t> slowBytes(1, 100);
    std::uniform_int_distribution<int> burstPause(0, 5);
    std::uniform_int_distribution<std::size_t> burstBytes(1, 600);
    std::size_t gathered = 0;
    // When the oldest byte still gathered came; nothing has gathered while gathered is 0.
    Clock::TimePoint oldest{};
    // What had gathered by the last call before the oldest byte had waited the delay.
    std::size_t gatheredInTime = 0;
    int sentBySize = 0;
    int sentByTime = 0;
    for (int call = 0; call < 100'000; ++call) {
        const bool burst = call % 1000 < 300;
        clock.advance(std::chrono::microseconds(burst ? burstPause(random) : slowPause(random)));
        if (gathered == 0)
            oldest = clock.now();
        gathered += burst ? burstBytes(random) : slowBytes(random);
        if (clock.now() - oldest < 4ms)
            gatheredInTime = gathered;
        if (policy.due(gathered)) {
            ++(gathered >= 8 * 1024 ? sentBySize : sentByTime);
            gathered = 0;
            gatheredInTime = 0;
            policy.sent();
            continue;
        }
        ASSERT_TRUE(clock.now() - oldest < 4ms || gathered < gatheredInTime + 256) << "call " << call;
        ASSERT_LT(gathered, std::size_t{8 * 1024}) << "call " << call;
    }
    EXPECT_GT(sentBySize, 500);
    EXPECT_GT(sentByTime, 5000);
}

}  // namespace
}  // namespace kolla::platform
