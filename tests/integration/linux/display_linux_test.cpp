// The Linux terminal display. When it sends what it gathered on its own,
// before any flush: once the oldest unsent byte has waited the delay (read
// once per 256 bytes drawn), once 8 KiB have gathered, and at once for a
// beep. A terminal busy with earlier bytes holds nothing up until the bytes
// it has not taken reach the display's limit. A terminal that takes no
// escape sequences (TERM unset, empty or dumb): the display is asked
// nothing, waits for nothing and sends the rows as lines of text, which then
// read as the screen does.

#include "platform/linux/display_linux.h"

#include <gtest/gtest.h>

#include <termios.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "code_page/code_page_437.h"
#include "fakes/fake_clock.h"
#include "fakes/fake_display.h"
#include "fakes/fake_host.h"
#include "fakes/linux/fake_session_calls.h"
#include "fakes/no_print_checks.h"
#include "output/console.h"
#include "screen/terminal_renderer.h"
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

// The cursor's place for a signal follows the bytes that reach the terminal:
// once the rest of a cut sending has gone, by a later sending, it is below
// every row those bytes wrote on, here the whole window, and not the place
// that the program's cursor record names above them.
TEST(BusyTerminal, CursorPlaceForASignalFollowsTheRestOnceItHasGone)
{
    BusyTerminal busy(5000);
    busy.session.installHandlers();
    busy.display.setCursorRecord({12, 1});
    int step = 0;
    while (busy.calls.written.empty())
        writeRow(busy.display, step++);
    ASSERT_EQ(busy.calls.written.size(), 5000U) << "the sending was cut";

    busy.calls.room.reset();
    busy.display.flush();
    busy.calls.written.clear();
    busy.calls.deliver(SIGTERM);
    EXPECT_EQ(busy.calls.written, "\x18\x1b[?7h\x1b[r\x1b[25H\n\x1b[?25h") << "a scroll, for the bottom row holds text";
    EXPECT_EQ(busy.calls.diedBy, SIGTERM);
}

// An answer later than the wait is taken at the next sending, while what
// was typed before it is all there is: keys typed after it stay behind.
TEST(LateAnswer, IsTakenAtTheNextSending)
{
    testing::EnvironmentVariable term{"TERM", "xterm"};
    testing::EnvironmentVariable locale{"LC_ALL", "C.UTF-8"};
    testing::FakeSessionCalls calls;
    TerminalSession session{calls};
    testing::FakeClock clock;
    TerminalDisplay display{session, clock};
    calls.arriveAfterQuestion(100ms, "ab");
    calls.arriveAfterQuestion(700ms, "\x1b[5;1R");
    display.size();
    display.startRun();
    calls.clock += 300ms;
    // The answer arrives before the drawing goes out.
    calls.shellInput();
    display.writeCells({1, 1}, "x", 7);
    display.flush();
    calls.type("cd");
    display.endRun();
    EXPECT_EQ(calls.shellInput(), "abcd");
    const termios shell = testing::FakeSessionCalls::shellModes();
    const termios& after = calls.modesOf(testing::FakeSessionCalls::terminal);
    EXPECT_TRUE(std::equal(std::begin(after.c_cc), std::end(after.c_cc), std::begin(shell.c_cc)));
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

// A resize noted while the terminal has taken only part of what was sent:
// the redraw for the new window goes out from its first byte, as it would
// have on a terminal that had taken everything.
TEST(WindowResize, RedrawWhileTheOutputIsPartlySentGoesOutWhole)
{
    constexpr std::size_t taken = 100;
    const auto drawAndResize = [](BusyTerminal& terminal) {
        terminal.session.installHandlers();
        for (int step = 0; step < 10; ++step)
            writeRow(terminal.display, step);
        ASSERT_EQ(terminal.calls.written, "") << "all of it still gathers";
    };
    BusyTerminal whole(std::nullopt);
    drawAndResize(whole);
    whole.calls.window = {35, 100, 0, 0};
    whole.calls.deliver(SIGWINCH);
    whole.display.flush();
    ASSERT_NE(whole.calls.written.find("\x1b[2J"), std::string::npos) << "the redraw clears the window";

    BusyTerminal cut(taken);
    drawAndResize(cut);
    cut.calls.afterWrite = [&cut](const std::string&) {
        cut.calls.afterWrite = nullptr;
        cut.calls.window = {35, 100, 0, 0};
        cut.calls.deliver(SIGWINCH);
    };
    cut.display.flush();
    ASSERT_GT(cut.calls.written.size(), taken);
    EXPECT_EQ(cut.calls.written.substr(taken), whole.calls.written);
}

// The rows of a screen, from the first to the cursor's, as lines. The run's
// modes send a line feed as it is, so each line ends in CR LF.
std::string transcriptOf(testing::FakeDisplay& display, int lastRow)
{
    const code_page::GlyphTable glyphs = code_page::utf8Glyphs();
    std::string text;
    for (int row = 1; row <= lastRow; ++row) {
        for (const char character : display.trimmedRow(row))
            text += glyphs[static_cast<unsigned char>(character)];
        text += "\r\n";
    }
    return text;
}

const std::string first = "Einkaufsliste f\x81r das Wochenende\r\n====\r\n\r\nBrot und Br\x94tchen\r\nMilch, 2 "
                          "Liter\r\nK\x84se: Gouda\r\n\x8epfel und Birnen\r\n";
const std::string second = "Einkaufsliste f\x81r das Wochenende\r\n====\r\n\r\nBrot und Br\x94tchen\r\nMilch, 3 "
                           "Liter\r\nK\x84se: Emmentaler\r\n\x8epfel und Birnen\r\n";

class LineMode : public ::testing::TestWithParam<const char*> {
protected:
    testing::EnvironmentVariable term{"TERM", GetParam()};
    testing::EnvironmentVariable locale{"LC_ALL", "C.UTF-8"};
    testing::FakeSessionCalls calls;
    TerminalSession session{calls};
    testing::FakeClock displayClock;
    TerminalDisplay display{session, displayClock};
};

TEST_P(LineMode, ExamplePairReadsAsTheScreenWithoutAnyEscape)
{
    const std::vector<std::string> arguments{"alt.txt", "neu.txt"};
    testing::FakeHost host;
    host.files.addFile("alt.txt", first);
    host.files.addFile("neu.txt", second);
    ASSERT_EQ(host.run(arguments, {.display = &display}).exitCode, 0);

    // The same run on a screen tall enough that nothing scrolls off.
    testing::FakeHost screenHost({60, 80}, {1, 1});
    screenHost.files.addFile("alt.txt", first);
    screenHost.files.addFile("neu.txt", second);
    ASSERT_EQ(screenHost.run(arguments).exitCode, 0);
    testing::FakeDisplay& screen = screenHost.display;
    ASSERT_EQ(screen.record.column, 1);

    EXPECT_EQ(calls.written.find('\x1b'), std::string::npos) << "no query, no escape sequence";
    EXPECT_EQ(calls.waited, 0ms) << "nothing to wait for";
    EXPECT_EQ(calls.written, transcriptOf(screen, screen.record.row - 1));
    EXPECT_TRUE(calls.written.find(" 5  ALT.TXT: Milch, 2 Liter\r\n") != std::string::npos) << calls.written;
    EXPECT_EQ(calls.modesOf(testing::FakeSessionCalls::terminal).c_lflag,
        testing::FakeSessionCalls::shellModes().c_lflag);
}

TEST_P(LineMode, FormFeedWrapsAndTabsSendNoEscape)
{
    testing::FakeClock clock;
    testing::NoPrintChecks checks;
    Console console(display, clock, checks);
    console.setUp();
    console.printText("a\tb\tc");
    console.endLine();
    console.printText(std::string(75, 'x') + "\twrapped");
    console.endLine();
    console.writeText("gone\fcleared\x1e");
    console.writeText("\x1f\r");
    console.printText("bell\a");
    console.printText("end");
    console.restoreCursor();

    // Tab stops lie at columns 2, 10, 18 and so on; the tab at column 76
    // fills the row and takes one blank more on the next.
    EXPECT_EQ(calls.written,
        "a        b       c\r\n" + std::string(75, 'x') +
            "\r\n"
            " wrapped\r\n"
            "cleared\r\n"
            "\r\n\abellend");
    EXPECT_EQ(calls.waited, 0ms);
}

// Lines flow in a window of any size: a change of it leaves the sending as it was.
TEST_P(LineMode, WindowOfANewSizeChangesNothingSent)
{
    int writes = 0;
    calls.afterWrite = [&writes](const std::string&) { ++writes; };
    testing::FakeClock clock;
    testing::NoPrintChecks checks;
    Console console(display, clock, checks);
    console.setUp();
    calls.window = {40, 100, 0, 0};
    session.onResize(SIGWINCH);
    std::string lines;
    for (int line = 0; line < 50; ++line) {
        console.printText("row " + std::to_string(line));
        console.endLine();
        lines += "row " + std::to_string(line) + "\r\n";
    }
    EXPECT_EQ(writes, 0) << "what is drawn still gathers";
    console.restoreCursor();
    EXPECT_EQ(writes, 1);
    EXPECT_EQ(calls.written, lines);
}

// Each row ends as the terminal's output processing lets it reach column 1
// of the next: with CR turned into a line feed (ocrnl) a line feed alone, as
// CR LF would arrive as two line feeds; without output processing CR LF.
struct OutputModes {
    const char* name;
    tcflag_t found;
    // The bytes as the terminal receives them, after the line discipline.
    std::string received;
};

// What the line discipline sends on for the bytes written, in the run's modes.
std::string afterOutputProcessing(const std::string& written, tcflag_t modes)
{
    if ((modes & OPOST) == 0)
        return written;
    std::string received;
    for (const char byte : written) {
        if (byte == '\r' && (modes & OCRNL) != 0)
            received += '\n';
        else if (byte == '\n' && (modes & ONLCR) != 0)
            received += "\r\n";
        else
            received += byte;
    }
    return received;
}

TEST(LineEnds, FollowTheTerminalsOutputProcessing)
{
    const OutputModes cases[] = {
        {"opost onlcr", OPOST | ONLCR, "one\r\ntwo\r\n"},
        {"-opost", 0, "one\r\ntwo\r\n"},
        {"-opost ocrnl", OCRNL, "one\r\ntwo\r\n"},
        {"ocrnl -onlcr", OPOST | OCRNL, "one\ntwo\n"},
        {"ocrnl onlcr", OPOST | OCRNL | ONLCR, "one\ntwo\n"},
    };
    const testing::EnvironmentVariable term{"TERM", "dumb"};
    for (const OutputModes& modes : cases) {
        SCOPED_TRACE(modes.name);
        testing::FakeSessionCalls calls;
        calls.modesOf(testing::FakeSessionCalls::terminal).c_oflag = modes.found;
        TerminalSession session{calls};
        testing::FakeClock clock;
        TerminalDisplay display{session, clock};
        testing::NoPrintChecks checks;
        Console console(display, clock, checks);
        console.setUp();
        console.printText("one");
        console.endLine();
        console.printText("two");
        console.endLine();
        const tcflag_t runModes = calls.modesOf(testing::FakeSessionCalls::terminal).c_oflag;
        console.restoreCursor();
        EXPECT_EQ(afterOutputProcessing(calls.written, runModes), modes.received);
    }
}

INSTANTIATE_TEST_SUITE_P(Terms, LineMode, ::testing::Values(nullptr, "", "dumb"),
    [](const ::testing::TestParamInfo<const char*>& info) {
        return info.param == nullptr ? std::string("Unset") : *info.param == '\0' ? "Empty" : info.param;
    });

// A run's console on an xterm whose cursor stands on row 11 at the start,
// with the session's handlers of the signals in place.
struct RunOnTerminal {
    // The terminal's answer to the question for the cursor.
    explicit RunOnTerminal(const char* cursorReport = "\x1b[11;1R")
    {
        calls.arriveAfterQuestion(1ms, cursorReport);
        session.installHandlers();
        console.setUp();
        display.startRun();
    }

    testing::EnvironmentVariable term{"TERM", "xterm"};
    testing::EnvironmentVariable locale{"LC_ALL", "C.UTF-8"};
    testing::FakeSessionCalls calls;
    TerminalSession session{calls};
    testing::FakeClock clock;
    TerminalDisplay display{session, clock};
    testing::NoPrintChecks checks;
    Console console{display, clock, checks};
};

// A signal ends the run where the terminal has been sent only part of the
// drawing: in the middle of a line of tones, whose cells went out before the
// program's cursor record followed them, and while a sending is taken in
// pieces. The restore puts the cursor in column 1 below every row that the
// terminal may show, whether it took everything or had its output discarded.
struct SignalCase {
    const char* name;
    void (*draw)(Console& console);
    // The bytes written so far that the signal comes after.
    std::size_t (*signalAfter)(const std::string& written);
    // Where the terminal takes only so much, and then nothing more.
    bool stalled;
    int restoreRow;

    friend std::ostream& operator<<(std::ostream& stream, const SignalCase& signal) { return stream << signal.name; }
};

class SignalWhileSending : public RunOnTerminal, public ::testing::TestWithParam<SignalCase> {};

TEST_P(SignalWhileSending, RestorePutsTheCursorBelowEverythingSent)
{
    const SignalCase& signal = GetParam();
    calls.written.clear();

    std::string atDeath;
    calls.afterWrite = [&](const std::string&) {
        if (atDeath.empty() && calls.diedBy == 0 && calls.written.size() >= signal.signalAfter(calls.written)) {
            if (signal.stalled) {
                calls.room = 0;
                calls.drainedByWait = 0;
            }
            calls.deliver(SIGTERM);
            atDeath = calls.written;
            // The process has died: what follows here reaches no terminal.
            calls.room.reset();
        }
    };
    if (!signal.stalled)
        calls.room = 300;
    signal.draw(console);
    console.flush();

    ASSERT_EQ(calls.diedBy, SIGTERM);
    // Below the text, with the rows from there down erased.
    std::string restore = screen::TerminalRenderer::restoreSequence({signal.restoreRow, 1});
    restore.insert(restore.size() - std::string_view("\x1b[?25h").size(), "\x1b[m\x1b[J");
    EXPECT_TRUE(atDeath.ends_with(restore))
        << atDeath.substr(atDeath.size() - std::min<std::size_t>(atDeath.size(), 40));
    EXPECT_EQ(calls.outputDiscards.size(), signal.stalled ? 1U : 0U);
}

void rowsOfText(Console& console)
{
    for (int row = 0; row < 6; ++row) {
        console.printText(std::string(60, static_cast<char>('a' + row)));
        console.endLine();
    }
}

// A line of tones, as in the run of a pair, and then rows of text below it.
void tonesAndRows(Console& console)
{
    console.printText(" 1  A.TXT: ");
    console.printText("bells" + std::string(50, '\a'));
    console.endLine();
    rowsOfText(console);
}

// Rows, then a form feed that clears them and takes the cursor to the top:
// a terminal that had its output discarded may show the rows all the same.
void rowsThenAClear(Console& console)
{
    rowsOfText(console);
    console.printText("\fx");
}

std::size_t afterTheTenthTone(const std::string& written)
{
    return std::count(written.begin(), written.end(), '\a') >= 10 ? written.size() : written.size() + 1;
}

std::size_t inTheMiddleOfTheRows(const std::string& written)
{
    return written.find("ccc") != std::string::npos ? written.size() : written.size() + 1;
}

std::size_t afterTheClear(const std::string& written)
{
    return written.find("\x1b[2J") != std::string::npos ? written.size() : written.size() + 1;
}

INSTANTIATE_TEST_SUITE_P(Cases, SignalWhileSending,
    ::testing::Values(SignalCase{"DuringTones", tonesAndRows, afterTheTenthTone, false, 12},
        SignalCase{"DuringTonesStalled", tonesAndRows, afterTheTenthTone, true, 12},
        SignalCase{"RowsTakenInPieces", tonesAndRows, inTheMiddleOfTheRows, false, 18},
        SignalCase{"RowsTakenInPiecesStalled", tonesAndRows, inTheMiddleOfTheRows, true, 18},
        SignalCase{"AfterAClear", rowsThenAClear, afterTheClear, false, 17},
        SignalCase{"AfterAClearStalled", rowsThenAClear, afterTheClear, true, 17}),
    [](const ::testing::TestParamInfo<SignalCase>& info) { return std::string(info.param.name); });

// A run ended by Ctrl+C leaves the cursor on a row of its own below the
// text, also where the request came in the middle of a row; any other end
// leaves it at the program's cursor record, as the run placed it.
struct BreakEndCase {
    const char* name;
    bool endLine;
    bool byBreak;
    platform::CellPosition cursor;

    friend std::ostream& operator<<(std::ostream& stream, const BreakEndCase& end) { return stream << end.name; }
};

class EndOfTheRun : public RunOnTerminal, public ::testing::TestWithParam<BreakEndCase> {};

TEST_P(EndOfTheRun, LeavesTheCursorBelowTheTextAfterABreak)
{
    const BreakEndCase& end = GetParam();
    console.printText(" 1  A.TXT: ");
    if (end.endLine)
        console.endLine();
    if (end.byBreak) {
        calls.deliver(SIGINT);
        ASSERT_TRUE(session.takeBreakRequest());
    }
    calls.written.clear();
    console.restoreCursor();

    // The last cursor move sent, and then the cursor shown.
    std::string lastMove;
    for (std::size_t at = calls.written.find("\x1b["); at != std::string::npos;
         at = calls.written.find("\x1b[", at + 1)) {
        const std::size_t final = calls.written.find_first_not_of("0123456789;", at + 2);
        if (final != std::string::npos && calls.written[final] == 'H')
            lastMove = calls.written.substr(at, final + 1 - at);
    }
    const std::string move = "\x1b[" + std::to_string(end.cursor.row) +
        (end.cursor.column == 1 ? "" : ";" + std::to_string(end.cursor.column)) + "H";
    EXPECT_EQ(lastMove, move) << calls.written;
    EXPECT_TRUE(calls.written.ends_with("\x1b[?25h"));
    EXPECT_EQ(calls.diedBy, 0);
}

INSTANTIATE_TEST_SUITE_P(Ends, EndOfTheRun,
    ::testing::Values(BreakEndCase{"BreakInTheMiddleOfARow", false, true, {12, 1}},
        BreakEndCase{"BreakAfterALine", true, true, {12, 1}},
        BreakEndCase{"NormalEndInTheMiddleOfARow", false, false, {11, 12}}),
    [](const ::testing::TestParamInfo<BreakEndCase>& info) { return std::string(info.param.name); });

// Ctrl+C before anything was drawn, with the shell's text on the bottom
// row (printf's without a line end): the shell's next line starts below it,
// after a scroll, and leaves that text as it is.
TEST(EndOfTheRunAtTheStart, BreakKeepsTheShellsTextOnTheBottomRow)
{
    RunOnTerminal run("\x1b[25;4R");
    run.calls.deliver(SIGINT);
    ASSERT_TRUE(run.session.takeBreakRequest());
    run.calls.written.clear();
    run.console.restoreCursor();

    EXPECT_TRUE(run.calls.written.ends_with("\x1b[25H\n\x1b[?25h")) << ::testing::PrintToString(run.calls.written);
    EXPECT_EQ(run.calls.diedBy, 0);
}

// Lines of text cut short by a signal: the terminal gets a line end after
// them, so that the shell's next line starts a line of its own; after rows
// sent whole it gets nothing more.
struct CutLineCase {
    const char* name;
    // The bytes the terminal takes before the signal, none for all of them.
    std::optional<std::size_t> room;
    bool stalled;
    std::string shown;

    friend std::ostream& operator<<(std::ostream& stream, const CutLineCase& cut) { return stream << cut.name; }
};

class CutLine : public ::testing::TestWithParam<CutLineCase> {};

TEST_P(CutLine, EndsWithALineEndOfItsOwn)
{
    const CutLineCase& cut = GetParam();
    testing::EnvironmentVariable term{"TERM", "dumb"};
    testing::FakeSessionCalls calls;
    TerminalSession session{calls};
    session.installHandlers();
    testing::FakeClock clock;
    TerminalDisplay display{session, clock};
    testing::NoPrintChecks checks;
    Console console{display, clock, checks};
    console.setUp();
    calls.room = cut.room;
    if (cut.stalled)
        calls.drainedByWait = 0;
    std::string atDeath;
    calls.afterWrite = [&](const std::string&) {
        if (atDeath.empty() && cut.room && calls.written.size() >= *cut.room) {
            calls.deliver(SIGTERM);
            atDeath = calls.written;
            calls.room.reset();
        }
    };
    console.printText("one");
    console.endLine();
    console.printText("two two");
    console.endLine();
    console.flush();
    if (!cut.room) {
        calls.deliver(SIGTERM);
        atDeath = calls.written;
    }
    ASSERT_EQ(calls.diedBy, SIGTERM);
    EXPECT_EQ(atDeath, cut.shown);
    EXPECT_EQ(calls.outputDiscards.size(), cut.stalled ? 1U : 0U);
}

INSTANTIATE_TEST_SUITE_P(Cases, CutLine,
    ::testing::Values(CutLineCase{"InTheMiddleOfARow", 8, false, "one\r\ntwo\r\n"},
        CutLineCase{"InTheMiddleOfARowStalled", 8, true, "one\r\ntwo\r\n"},
        CutLineCase{"AfterWholeRows", std::nullopt, false, "one\r\ntwo two\r\n"}),
    [](const ::testing::TestParamInfo<CutLineCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kolla::platform
