// When the terminal display sends what it gathered on its own, before any
// flush: once the oldest unsent byte has waited the delay (read once per
// 256 bytes drawn), once 8 KiB have gathered, and at once for a beep.

#include "platform/linux/display_linux.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>

#include "fakes/fake_clock.h"
#include "fakes/linux/fake_session_calls.h"
#include "support/environment_variable.h"

namespace kolla::platform {
namespace {

using namespace std::chrono_literals;

// One step of drawing on an 80 x 25 screen.
void writeRow(Display& display, int step)
{
    display.writeCells({step % 25 + 1, 1}, std::string(80, static_cast<char>('a' + step % 26)), 0x1e);
}

void scroll(Display& display, int)
{
    display.scrollUp(0x1e);
}

void beep(Display& display, int)
{
    display.beep();
}

struct BoundCase {
    const char* name;
    // How long after a first row was drawn the steps begin.
    std::chrono::microseconds waited;
    void (*draw)(Display& display, int step);
    int steps;
    // Whether anything reached the terminal by the last step.
    bool sent;

    friend std::ostream& operator<<(std::ostream& stream, const BoundCase& bound) { return stream << bound.name; }
};

class SendBound : public ::testing::TestWithParam<BoundCase> {
protected:
    testing::EnvironmentVariable term{"TERM", "xterm"};
    testing::EnvironmentVariable locale{"LC_ALL", "C.UTF-8"};
    testing::FakeSessionCalls calls;
    TerminalSession session{calls};
    testing::FakeClock clock;
    TerminalDisplay display{session, clock};
};

TEST_P(SendBound, DrawingGoesOutByTheDisplaysOwnBounds)
{
    const BoundCase& bound = GetParam();
    calls.arriveAfterQuestion(1ms, "\x1b[25;1R");
    ASSERT_EQ(display.size(), (ScreenSize{25, 80}));
    display.startRun();
    calls.written.clear();

    writeRow(display, 0);
    clock.advance(bound.waited);
    for (int step = 1; step <= bound.steps; ++step)
        bound.draw(display, step);
    EXPECT_EQ(!calls.written.empty(), bound.sent) << calls.written.size() << " bytes sent";
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, SendBound, ::testing::Values(
    // Four rows hold more than the 256 bytes after which the clock is read again.
    BoundCase{"RowsWithinTheDelayWait", 3999us, writeRow, 4, false},
    BoundCase{"RowsAfterTheDelayGo", 4ms, writeRow, 4, true},
    // A scroll is one line feed, which the terminal's modes send as CR LF.
    BoundCase{"ScrollsWithinTheDelayWait", 3999us, scroll, 300, false},
    BoundCase{"ScrollsAfterTheDelayGo", 4ms, scroll, 300, true},
    // 90 rows stay below 8 KiB, 104 go past it.
    BoundCase{"RowsBelowTheSizeWait", 0us, writeRow, 90, false},
    BoundCase{"RowsOfTheSizeGo", 0us, writeRow, 104, true},
    BoundCase{"ABeepGoesAtOnce", 0us, beep, 1, true}),
    [](const ::testing::TestParamInfo<BoundCase>& info) { return std::string(info.param.name); });
// clang-format on

}  // namespace
}  // namespace kolla::platform
