// When the terminal display sends what it gathered on its own, before any
// flush: once the oldest unsent byte has waited the delay (read once per
// 256 bytes drawn), once 8 KiB have gathered, and at once for a beep. A
// terminal busy with earlier bytes holds nothing up until the bytes it has
// not taken reach the display's limit.

#include "platform/linux/display_linux.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstddef>
#include <optional>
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

// The display in a run on a terminal that takes `room` bytes after the
// start, then only what each wait for it drains; without a value, all.
struct BusyTerminal {
    explicit BusyTerminal(std::optional<std::size_t> room)
    {
        calls.arriveAfterQuestion(1ms, "\x1b[25;1R");
        size = display.size();
        display.startRun();
        calls.written.clear();
        calls.room = room;
    }

    testing::EnvironmentVariable term{"TERM", "xterm"};
    testing::EnvironmentVariable locale{"LC_ALL", "C.UTF-8"};
    testing::FakeSessionCalls calls;
    TerminalSession session{calls};
    testing::FakeClock clock;
    TerminalDisplay display{session, clock};
    // The size found at the start.
    ScreenSize size{};
};

class SendBound : public ::testing::TestWithParam<BoundCase> {};

TEST_P(SendBound, DrawingGoesOutByTheDisplaysOwnBounds)
{
    const BoundCase& bound = GetParam();
    BusyTerminal terminal(std::nullopt);
    ASSERT_EQ(terminal.size, (ScreenSize{25, 80}));

    writeRow(terminal.display, 0);
    terminal.clock.advance(bound.waited);
    for (int step = 1; step <= bound.steps; ++step)
        bound.draw(terminal.display, step);
    EXPECT_EQ(!terminal.calls.written.empty(), bound.sent) << terminal.calls.written.size() << " bytes sent";
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, SendBound, ::testing::Values(
    // Four rows hold more than the 256 bytes after which the clock is read again.
    BoundCase{"RowsWithinTheDelayWait", 3999us, writeRow, 4, false},
    BoundCase{"RowsAfterTheDelayGo", 4ms, writeRow, 4, true},
    BoundCase{"ScrollsWithinTheDelayWait", 3999us, scroll, 200, false},
    BoundCase{"ScrollsAfterTheDelayGo", 4ms, scroll, 200, true},
    // 90 rows stay below 8 KiB, 104 go past it.
    BoundCase{"RowsBelowTheSizeWait", 0us, writeRow, 90, false},
    BoundCase{"RowsOfTheSizeGo", 0us, writeRow, 104, true},
    BoundCase{"ABeepGoesAtOnce", 0us, beep, 1, true}),
    [](const ::testing::TestParamInfo<BoundCase>& info) { return std::string(info.param.name); });
// clang-format on

// Rows of the bytes that a terminal taking everything is sent: a screen's
// worth below the limit, then ten times the limit.
std::string drawnAndSentAtOnce(int rows)
{
    BusyTerminal free(std::nullopt);
    for (int step = 0; step < rows; ++step)
        writeRow(free.display, step);
    free.display.flush();
    return free.calls.written;
}

TEST(BusyTerminal, DrawingGoesOnWithoutWaitingUntilTheLimitAndFlushSendsEverything)
{
    // A row and its move take under 90 bytes.
    const int belowLimit = static_cast<int>(TerminalDisplay::unsentLimit / 90) - 10;
    const int farBeyond = belowLimit * 10;
    BusyTerminal busy(0);
    for (int step = 0; step < belowLimit; ++step)
        writeRow(busy.display, step);
    EXPECT_EQ(busy.calls.outputWaits, 0) << "nothing waits for the terminal below the limit";
    EXPECT_EQ(busy.calls.written, "");

    for (int step = belowLimit; step < farBeyond; ++step)
        writeRow(busy.display, step);
    const std::string all = drawnAndSentAtOnce(farBeyond);
    EXPECT_GT(busy.calls.outputWaits, 0);
    EXPECT_GE(busy.calls.written.size() + TerminalDisplay::unsentLimit + screen::SendPolicy::defaultSize, all.size())
        << "no more than the limit and a piece wait unsent";
    EXPECT_EQ(all.substr(0, busy.calls.written.size()), busy.calls.written);

    busy.display.flush();
    EXPECT_EQ(busy.calls.written, all) << "everything, in order, once flushed";
}

// What the terminal left of a sending is tried again by the same bounds as
// new drawing: a delay after the try, or once another 8 KiB have gathered.
TEST(BusyTerminal, WhatTheTerminalLeftIsTriedAgainByTheDelayOrTheSize)
{
    BusyTerminal busy(5000);
    int step = 0;
    // Past 8 KiB: the terminal takes 5000 bytes and then nothing.
    while (busy.calls.written.empty())
        writeRow(busy.display, step++);
    ASSERT_EQ(busy.calls.written.size(), 5000U);
    busy.calls.room = 100'000;
    writeRow(busy.display, step++);
    writeRow(busy.display, step++);
    EXPECT_EQ(busy.calls.written.size(), 5000U) << "no new try right after the last one";
    busy.clock.advance(4ms);
    for (int row = 0; row < 4; ++row)
        writeRow(busy.display, step++);
    EXPECT_GT(busy.calls.written.size(), 5000U) << "the delay later, the rest goes";
    EXPECT_EQ(busy.calls.outputWaits, 0);
}

// A change of the window's size is only noted by the signal; the next
// drawing step clears the window and shows the screen in it anew, and the
// end places the cursor where the screen's record shows in the new window.
TEST(WindowResize, IsNotedByTheSignalAndDrawnAtTheNextStep)
{
    BusyTerminal terminal(std::nullopt);
    terminal.session.installHandlers();
    writeRow(terminal.display, 0);
    terminal.display.flush();
    terminal.calls.written.clear();

    terminal.calls.window = {35, 100, 0, 0};
    terminal.calls.deliver(SIGWINCH);
    EXPECT_EQ(terminal.calls.written, "") << "nothing from the handler";
    writeRow(terminal.display, 1);
    EXPECT_NE(terminal.calls.written.find("\x1b[2J"), std::string::npos) << "the window cleared at once";
    EXPECT_NE(terminal.calls.written.find("\x1b[11H\x1b[0;93;44m" + std::string(80, 'a')), std::string::npos)
        << "row 1 shows on the window's row 11, as the bottom rows meet";

    terminal.display.setCursorRecord({3, 1});
    terminal.calls.written.clear();
    terminal.display.endRun();
    EXPECT_NE(terminal.calls.written.find("\x1b[13H"), std::string::npos) << terminal.calls.written;
}

}  // namespace
}  // namespace kolla::platform
