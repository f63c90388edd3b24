#include "platform/send_policy.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <optional>
#include <ostream>
#include <random>
#include <vector>

#include "fakes/fake_clock.h"

namespace kolla::platform {
namespace {

using namespace std::chrono_literals;

// One call of the display: the clock moves on, then `gathered` bytes wait in
// all and the policy is asked; `sent` empties the buffer as the display would.
struct Step {
    std::chrono::steady_clock::duration after;
    std::size_t gathered;
    bool due;
};

struct PolicyCase {
    const char* name;
    std::vector<Step> steps;

    friend std::ostream& operator<<(std::ostream& stream, const PolicyCase& policy) { return stream << policy.name; }
};

class SendPolicyScript : public ::testing::TestWithParam<PolicyCase> {};

TEST_P(SendPolicyScript, SendsAtTheSizeOrOnceTheOldestByteHasWaitedTheDelay)
{
    testing::FakeClock clock;
    SendPolicy policy(clock, 1000, 4ms);
    int step = 0;
    for (const Step& call : GetParam().steps) {
        clock.advance(call.after);
        const bool due = policy.due(call.gathered);
        EXPECT_EQ(due, call.due) << "step " << step;
        if (due)
            policy.sent();
        ++step;
    }
    EXPECT_EQ(clock.sleeps, 0) << "the policy never waits itself";
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, SendPolicyScript, ::testing::Values(
    PolicyCase{"NothingGatheredIsNeverDue", {{0ms, 0, false}, {1s, 0, false}, {1h, 0, false}}},
    PolicyCase{"DueWhenTheFirstByteHasWaitedTheDelay",
        {{0ms, 10, false}, {1ms, 20, false}, {2999us, 30, false}, {999ns, 35, false}, {1ns, 40, true}}},
    PolicyCase{"TheWaitStartsWithTheFirstByteNotTheLastSending",
        {{0ms, 10, false}, {4ms, 10, true}, {10ms, 5, false}, {3ms, 8, false}, {1ms, 9, true}}},
    PolicyCase{"ALongPauseMakesTheNextCallDue", {{0ms, 10, false}, {1h, 11, true}}},
    PolicyCase{"TheSizeIsDueAtOnce", {{0ms, 999, false}, {0ms, 1000, true}, {0ms, 5000, true}}},
    PolicyCase{"AfterASendingBySizeTheWaitStartsAnew",
        {{0ms, 10, false}, {3ms, 1200, true}, {0ms, 10, false}, {3ms, 20, false}, {1ms, 30, true}}}),
    [](const ::testing::TestParamInfo<PolicyCase>& info) { return std::string(info.param.name); });
// clang-format on

// The bound that the terminal lives with: gathered output waits at most 4 ms
// and at most 32 KiB, whatever the pace of the drawing.
TEST(SendPolicy, NothingWaitsLongerThanTheBoundWhileDrawingGoesOn)
{
    testing::FakeClock clock;
    SendPolicy policy(clock);
    std::mt19937 random(17);
    std::uniform_int_distribution<int> pause(0, 1500);
    std::uniform_int_distribution<std::size_t> bytes(1, 300);
    std::size_t gathered = 0;
    std::optional<Clock::TimePoint> oldest;
    int sendings = 0;
    for (int call = 0; call < 100'000; ++call) {
        clock.advance(std::chrono::microseconds(pause(random)));
        if (!oldest)
            oldest = clock.now();
        gathered += bytes(random);
        if (policy.due(gathered)) {
            ++sendings;
            gathered = 0;
            oldest.reset();
            policy.sent();
            continue;
        }
        ASSERT_LT(clock.now() - *oldest, 4ms) << "call " << call;
        ASSERT_LT(gathered, std::size_t{32 * 1024}) << "call " << call;
    }
    // About 0.75 ms and 150 bytes a call: the delay decides, every few calls.
    EXPECT_GT(sendings, 100'000 / 8);
}

}  // namespace
}  // namespace kolla::platform
