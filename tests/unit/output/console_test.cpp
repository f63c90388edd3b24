/*
 * Drives a text console against a fake display and compares cells, attributes, cursor, scrolls and
 * beeps with what each script of operations should leave. Scripts are patterns relative to the
 * width, so one table serves several widths; perform turns each step into a console call and the
 * display records its effect. The same scripts run again on a gathering display, which must match
 * the direct one once flushed. Other tests cover set-up, the cursor's return, the checks before an
 * item, waits for tones and a display that shows nothing. In all of them setUp comes before any
 * other console call.
 */
#include "output/console.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <limits>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "errors/run_time_error.h"
#include "fakes/fake_clock.h"
#include "fakes/fake_display.h"

namespace kolla {
namespace {

using namespace std::literals;
using platform::CellPosition;

// What the screen holds before the program starts: '.' with an attribute that
// the console never uses, so every cell that it writes or blanks stands out.
constexpr char oldCharacter = '.';
constexpr std::uint8_t oldAttribute = 0x1e;

// Types of their own for the two checks, so that EXPECT_THROW can tell which of them ended an
// item.
struct BreakRequested {};
struct PendingFault {};

// Notes the checks in the order in which the console makes them, and throws only where a test has
// set a flag. The note comes before the throw, so the list includes the check that ended the item.
class FakePrintChecks final : public PrintChecks {
public:
    void checkBreak() override
    {
        calls.push_back("break");
        if (breakPending)
            throw BreakRequested{};
    }
    void checkPendingError() override
    {
        calls.push_back("pending");
        if (faultPending)
            throw PendingFault{};
    }
    // Leaves no entry in calls, so the tests that compare the list see only the two checks that
    // can throw.
    bool breakRequested() override { return breakPending; }

    bool breakPending = false;
    bool faultPending = false;
    std::vector<std::string> calls;
};

// A screen of `rows` x `columns` with the console set up on it; a display
// that gathers is flushed only where the program asks for it.
struct Screen {
    Screen(int rows, int columns, CellPosition cursor, bool gathering = false) : display({rows, columns}, cursor)
    {
        // The old contents and the gathering mode are set before setUp, so that set-up itself
        // already runs on the screen that the test describes.
        display.fill(oldCharacter, oldAttribute);
        display.gathering = gathering;
        console.setUp();
    }

    testing::FakeDisplay display;
    testing::FakeClock clock;
    FakePrintChecks checks;
    // Built from the three members above, so it has to stay declared after them: members are
    // constructed in the order of their declaration.
    Console console{display, clock, checks};
};

// Patterns write a repeated character as c{n}; n may be relative to the
// width: c{c}, c{c-3}, c{c+1}. Everything else stands for itself.
std::string expand(std::string_view pattern, int columns)
{
    std::string text;
    for (std::size_t index = 0; index < pattern.size(); ++index) {
        const char character = pattern[index];
        // A character without a brace after it stands for itself. The length test comes first,
        // since the pattern's last character has no successor to look at.
        if (index + 1 >= pattern.size() || pattern[index + 1] != '{') {
            text.push_back(character);
            continue;
        }
        const std::size_t close = pattern.find('}', index);
        // For "x{c+5}" with the index at x, this is "c+5".
        std::string_view count = pattern.substr(index + 2, close - index - 2);
        int repeat = 0;
        // With 80 columns "c-3" starts from 80 and stoi reads "-3", which gives 77; "c+1" gives
        // 81. A bare c leaves nothing to read, and stoi throws on an empty string, hence the test
        // below.
        if (count.front() == 'c') {
            repeat = columns;
            count.remove_prefix(1);
        }
        if (!count.empty())
            repeat += std::stoi(std::string(count));
        // The sum must not be negative, as the cast would make it huge. The largest amount that
        // the scripts subtract is 39, which leaves 1 at their narrowest width of 40.
        text.append(static_cast<std::size_t>(repeat), character);
        // Leaves the index on the closing brace, which the loop's own increment then passes.
        index = close;
    }
    return text;
}

// Columns of 0 and below count from the right edge: 0 is the last column.
int columnOf(int column, int columns)
{
    // At 80 columns 0 gives 80, -2 gives 78, and 5 stays 5.
    return column > 0 ? column : columns + column;
}

struct Step {
    enum Kind { text, number, write, endLine } kind;
    // A view without a copy, so the bytes must outlive the step; the scripts use string literals,
    // which do.
    std::string_view bytes{};
    float value = 0;
};

Step text(std::string_view bytes)
{
    return {Step::text, bytes};
}
// Leads to writeText, which makes neither the fit test nor the break check of printText; scripts
// use it to start output exactly at the cursor.
Step write(std::string_view bytes)
{
    return {Step::write, bytes};
}
Step number(float value)
{
    return {Step::number, {}, value};
}
const Step endLine{Step::endLine};

void perform(Screen& screen, const Step& step, int columns)
{
    // Numbers and line ends carry no bytes, so for them this is an empty string that goes unused.
    const std::string bytes = expand(step.bytes, columns);
    switch (step.kind) {
    case Step::text:
        screen.console.printText(bytes);
        break;
    case Step::number:
        screen.console.printNumber(step.value);
        break;
    case Step::write:
        screen.console.writeText(bytes);
        break;
    case Step::endLine:
        screen.console.endLine();
        break;
    }
}

// Row 4 is the bottom row, so the scripts that expect a scroll begin there.
constexpr int scriptRows = 4;

struct ScriptCase {
    const char* name;
    // Zero and negative columns are counted from the right edge by columnOf, here and in the
    // cursor below, so one case fits several widths.
    CellPosition start;
    std::vector<Step> steps;
    // Each pattern expands to exactly one row. A '.' is an old cell left alone; a blank is a cell
    // that the console wrote or cleared.
    std::array<std::string_view, scriptRows> screen;
    // After a row's last cell this is column 1 of the next row. On the bottom row it is column 1
    // of the same row while the scroll is still waiting, as in FilledBottomRowWaitsForItsScroll.
    CellPosition cursor;
    int scrolls = 0;
    int beeps = 0;

    // Lets a failure message show the case by its name.
    friend std::ostream& operator<<(std::ostream& stream, const ScriptCase& script) { return stream << script.name; }
};

const std::string_view untouched = ".{c}";

// clang-format off
const ScriptCase scriptCases[] = {
    // The fit test.
    {"ItemThatDoesNotFitStartsOnNextRow", {2, -2}, {text("abcd")}, {untouched, untouched, "abcd.{c-4}", untouched}, {3, 5}},
    {"ItemThatFillsTheRowStays", {2, -3}, {text("abcd")}, {untouched, ".{c-4}abcd", untouched, untouched}, {3, 1}},
    {"ItemOfAWholeRowMoves", {1, 18}, {text("x{c}")}, {untouched, "x{c}", untouched, untouched}, {3, 1}},
    {"ItemLongerThanARowIsNotMoved", {1, 18}, {text("x{c+1}")}, {".{17}x{c-17}", "x{18}.{c-18}", untouched, untouched}, {2, 19}},
    {"ControlBytesCountInTheFitTest", {1, -1}, {text("\a\a\a")}, {untouched, untouched, untouched, untouched}, {2, 1}, 0, 3},
    {"ControlBytesThatFitAreNotMoved", {2, -1}, {text("\036\036")}, {untouched, untouched, untouched, untouched}, {1, -1}},
    {"NumberMovesWithItsBlanks", {1, -2}, {number(12)}, {untouched, " 12 .{c-4}", untouched, untouched}, {2, 5}},
    {"NumberThatFitsFillsTheRow", {1, -3}, {number(12)}, {".{c-4} 12 ", untouched, untouched, untouched}, {2, 1}},
    {"LineTextThatDoesNotFitTheRestOfTheRow", {1, 1}, {number(1), text(" "), text("NAME1"), text(": "), text("y{c-10}")},
        {" 1  NAME1: .{c-11}", "y{c-10}.{10}", untouched, untouched}, {2, -9}},
    {"WriteTextMakesNoFitTest", {1, -1}, {write("abc")}, {".{c-2}ab", "c.{c-1}", untouched, untouched}, {2, 2}},

    // Line breaks, the wrap and the deferred scroll.
    {"EmptyStatementMovesToNextRow", {2, 5}, {endLine}, {untouched, untouched, untouched, untouched}, {3, 1}},
    {"EmptyStatementOnBottomRowScrolls", {4, 5}, {endLine}, {untouched, untouched, untouched, " {c}"}, {4, 1}, 1},
    {"TextEndingInLastColumnThenEndLineLeavesEmptyRow", {1, 1}, {text("x{c}"), endLine}, {"x{c}", untouched, untouched, untouched}, {3, 1}},
    {"SameOnBottomRowScrollsTwice", {4, 1}, {text("x{c}"), endLine}, {untouched, "x{c}", " {c}", " {c}"}, {4, 1}, 2},
    {"FilledBottomRowWaitsForItsScroll", {4, 1}, {text("x{c}")}, {untouched, untouched, untouched, "x{c}"}, {4, 1}},
    {"EmptyItemKeepsTheScrollWaiting", {4, 1}, {text("x{c}"), text(""), write("")}, {untouched, untouched, untouched, "x{c}"}, {4, 1}},
    {"NextItemMakesTheWaitingScroll", {4, 1}, {text("x{c}"), text(""), text("ab")}, {untouched, untouched, "x{c}", "ab {c-2}"}, {4, 3}, 1},
    {"WriteTextMakesTheWaitingScroll", {4, 1}, {text("x{c}"), write("ab")}, {untouched, untouched, "x{c}", "ab {c-2}"}, {4, 3}, 1},
    {"MoreBytesAfterLastCellScrollAtOnce", {4, -1}, {write("abc")}, {untouched, untouched, ".{c-2}ab", "c {c-1}"}, {4, 2}, 1},
    {"LongItemOnBottomRowScrollsWhileWritten", {4, 1}, {text("x{c+5}")}, {untouched, untouched, "x{c}", "x{5} {c-5}"}, {4, 6}, 1},

    // Tabs: stops in columns 2, 10, 18, ...
    {"TabInColumnOneWritesOneBlank", {1, 1}, {text("\tA")}, {" A.{c-2}", untouched, untouched, untouched}, {1, 3}},
    {"TabInColumnTwoWritesEightBlanks", {1, 2}, {text("\tA")}, {". {8}A.{c-10}", untouched, untouched, untouched}, {1, 11}},
    {"TabBeforeAStop", {1, 9}, {text("\t")}, {".{8} .{c-9}", untouched, untouched, untouched}, {1, 10}},
    {"TabNearRowEndContinuesOnNextRow", {1, -5}, {text("\tA")}, {".{c-6} {6}", " A.{c-2}", untouched, untouched}, {2, 3}},
    {"TabNearBottomRowEndScrolls", {4, -5}, {text("\tA")}, {untouched, untouched, ".{c-6} {6}", " A {c-2}"}, {4, 3}, 1},
    {"TabInLastColumn", {1, 0}, {write("\t")}, {".{c-1} ", " .{c-1}", untouched, untouched}, {2, 2}},
    {"TabInLastColumnOfBottomRowScrollsAtOnce", {4, 0}, {write("\t")}, {untouched, untouched, ".{c-1} ", " {c}"}, {4, 2}, 1},
    // A control byte further into a run than its first sixteen bytes.
    {"TabAfterTheFirstSixteenBytes", {1, 1}, {text("x{20}\ty{14}")}, {"x{20} {5}y{14}.{c-39}", untouched, untouched, untouched}, {1, 40}},
    {"CursorDownAfterTheFirstSixteenBytes", {1, 1}, {text("x{20}\037y{14}")}, {"x{20}.{c-20}", ".{20}y{14}.{c-34}", untouched, untouched}, {2, 35}},
    {"TabAfterAGlyphBelow20hInOneBlock", {1, 1}, {text("x{18}\001\ty{14}")}, {"x{18}\001 {6}y{14}.{c-39}", untouched, untouched, untouched}, {1, 40}},

    // Control bytes.
    {"LineFeedStartsNextRow", {1, 1}, {text("ab\ncd")}, {"ab.{c-2}", "cd.{c-2}", untouched, untouched}, {2, 3}},
    {"CarriageReturnAlsoStartsNextRow", {1, 3}, {text("ab\rcd")}, {"..ab.{c-4}", "cd.{c-2}", untouched, untouched}, {2, 3}},
    {"LineFeedOnBottomRowScrollsAtOnce", {4, 1}, {text("ab\ncd")}, {untouched, untouched, "ab.{c-2}", "cd {c-2}"}, {4, 3}, 1},
    {"VerticalTabGoesHome", {3, 5}, {text("ab\vcd")}, {"cd.{c-2}", untouched, ".{4}ab.{c-6}", untouched}, {1, 3}},
    {"FormFeedClearsTheScreen", {3, 5}, {text("ab\fcd")}, {"cd {c-2}", " {c}", " {c}", " {c}"}, {1, 3}},
    {"BellWritesNothing", {1, 1}, {text("a\ab")}, {"ab.{c-2}", untouched, untouched, untouched}, {1, 3}, 0, 1},
    {"RightSkipsACell", {1, 1}, {text("a\034b")}, {"a.b.{c-3}", untouched, untouched, untouched}, {1, 4}},
    {"RightFromLastColumnGoesToNextRow", {1, -1}, {write("a\034b")}, {".{c-2}a.", "b.{c-1}", untouched, untouched}, {2, 2}},
    {"RightStaysInLastCellOfScreen", {4, 0}, {write("\034b")}, {untouched, untouched, untouched, ".{c-1}b"}, {4, 1}},
    {"LeftFromColumnOneGoesToRowAbove", {2, 1}, {write("\035b")}, {".{c-1}b", untouched, untouched, untouched}, {2, 1}},
    {"LeftStaysOnItsRow", {2, 3}, {write("a\035b")}, {untouched, "..b.{c-3}", untouched, untouched}, {2, 4}},
    {"LeftStaysInFirstCellOfScreen", {1, 1}, {write("\035b")}, {"b.{c-1}", untouched, untouched, untouched}, {1, 2}},
    {"UpAndDownStopAtTheEdges", {1, 3}, {write("\036a\037\037\037\037b")}, {"..a.{c-3}", untouched, untouched, "...b.{c-4}"}, {4, 5}},
    {"OtherBytesShowAsGlyphs", {1, 1}, {text("\0\1\6\b\016\031\032\033\177\200\377"sv)}, {"\0\1\6\b\016\031\032\033\177\200\377.{c-11}"sv, untouched, untouched, untouched}, {1, 12}},
};

// Where the row's width leaves a tab stop in its last column (42, 50, 66,
// 74, 82, ...), a tab can end with the cursor in that column.
const ScriptCase lastColumnStopCases[] = {
    {"TabToTheStopInTheLastColumn", {1, -7}, {text("\tA")}, {".{c-8} {7}A", untouched, untouched, untouched}, {2, 1}},
    {"TabToTheStopInTheLastColumnOfBottomRowScrollsNothing", {4, -7}, {write("\t")}, {untouched, untouched, untouched, ".{c-8} {7}."}, {4, 0}},
};
// clang-format on

class ConsoleScript : public ::testing::TestWithParam<std::tuple<ScriptCase, int>> {};

TEST_P(ConsoleScript, LeavesTheScreenAndCursorAsExpected)
{
    const auto& [script, columns] = GetParam();
    Screen screen(scriptRows, columns, {script.start.row, columnOf(script.start.column, columns)});
    for (const Step& step : script.steps) {
        perform(screen, step, columns);
        // Tested after each step and not just at the end: on a display that does not gather, no
        // operation may leave its changes for a later one to show.
        EXPECT_EQ(screen.display.unflushedChanges, 0) << "an operation left changes unshown";
    }
    for (int row = 1; row <= scriptRows; ++row) {
        const std::string expected = expand(script.screen[static_cast<std::size_t>(row - 1)], columns);
        // Fatal, so that one wrong row does not bring a further message for each of its cells.
        ASSERT_EQ(screen.display.rowText(row), expected) << "row " << row;
        for (int column = 1; column <= columns; ++column) {
            // The expected text also tells where the old attribute must remain. This works because
            // no script prints a '.' of its own.
            const bool old = expected[static_cast<std::size_t>(column - 1)] == oldCharacter;
            // Blanks that come from tabs, scrolls and clearing must have attribute 7 as well, not
            // just the characters printed.
            EXPECT_EQ(screen.display.cell(row, column).attribute, old ? oldAttribute : 7)
                << "row " << row << ", column " << column;
        }
    }
    EXPECT_EQ(screen.display.record, (CellPosition{script.cursor.row, columnOf(script.cursor.column, columns)}));
    EXPECT_EQ(screen.display.scrolls, script.scrolls);
    EXPECT_EQ(screen.display.beeps, script.beeps);
}

// Test names must be unique within a suite, and each script runs at two widths, so the width is
// added: BellWritesNothing_80.
std::string scriptCaseName(const ::testing::TestParamInfo<ConsoleScript::ParamType>& info)
{
    return std::string(std::get<0>(info.param).name) + "_" + std::to_string(std::get<1>(info.param));
}

// Neither width has a tab stop in its last column: the stops go 74, 82 around 80 and 34, 42 around
// 40. The patterns of the tab scripts rely on this.
INSTANTIATE_TEST_SUITE_P(Widths, ConsoleScript,
    ::testing::Combine(::testing::ValuesIn(scriptCases), ::testing::Values(80, 40)), scriptCaseName);
// Both widths are 2 plus a multiple of 8, so their last column is a stop. At 42 the tab starts in
// column 35, writes seven blanks and leaves the cursor in column 42.
INSTANTIATE_TEST_SUITE_P(LastColumnIsATabStop, ConsoleScript,
    ::testing::Combine(::testing::ValuesIn(lastColumnStopCases), ::testing::Values(42, 82)), scriptCaseName);

// Gathering changes when the display shows, never what: every script leaves
// the same cells, cursor record, scrolls and beeps, and nothing is flushed
// until the program asks for it.
TEST_P(ConsoleScript, GatheredLeavesTheSameScreenShownOnlyWhenFlushed)
{
    const auto& [script, columns] = GetParam();
    const CellPosition start{script.start.row, columnOf(script.start.column, columns)};
    Screen direct(scriptRows, columns, start);
    Screen gathered(scriptRows, columns, start, true);
    // Set-up flushes even on a gathering display, so only what comes after it is counted.
    const int flushesAfterSetUp = gathered.display.flushes;
    for (const Step& step : script.steps) {
        perform(direct, step, columns);
        perform(gathered, step, columns);
    }
    EXPECT_EQ(gathered.display.flushes, flushesAfterSetUp) << "no operation flushes by itself";
    // The count includes changes of the cursor's shape, in which the two displays may differ. The
    // direct display's are taken out and the gathered one's put in, so that the remaining changes
    // must agree.
    EXPECT_EQ(gathered.display.changes(),
        direct.display.changes() - direct.display.shapeChanges + gathered.display.shapeChanges);
    gathered.console.flush();
    EXPECT_EQ(gathered.display.unflushedChanges, 0);
    for (int row = 1; row <= scriptRows; ++row) {
        for (int column = 1; column <= columns; ++column)
            ASSERT_EQ(gathered.display.cell(row, column), direct.display.cell(row, column))
                << "row " << row << ", column " << column;
    }
    EXPECT_EQ(gathered.display.record, direct.display.record);
    EXPECT_EQ(gathered.display.scrolls, direct.display.scrolls);
    EXPECT_EQ(gathered.display.beeps, direct.display.beeps);
}

// Where the console itself waits or ends, what it drew is shown first, also
// on a display that gathers: the clock notes what was still unshown at each
// wait.
class WatchingClock final : public platform::Clock {
public:
    // Keeps a reference, so the display has to outlive the clock; the test declares the display
    // first.
    explicit WatchingClock(const testing::FakeDisplay& display) : display_(display) {}

    TimePoint now() override { return clock.now(); }
    void sleepUntil(TimePoint wakeUp) override
    {
        // Noted before the sleep is passed on, so the number is what would have stayed hidden
        // during the wait.
        unshownAtWaits.push_back(display_.unflushedChanges);
        clock.sleepUntil(wakeUp);
    }

    testing::FakeClock clock;
    std::vector<int> unshownAtWaits;

private:
    const testing::FakeDisplay& display_;
};

struct ShowingPoint {
    const char* name;
    // A plain function pointer is enough, as the lambdas given here capture nothing.
    void (*act)(Console& console);
    // How many times the console is expected to sleep during act, not how many tones it sounds.
    int waits;
    // False where drawing goes on after the last wait.
    bool showsEverything = true;

    friend std::ostream& operator<<(std::ostream& stream, const ShowingPoint& point) { return stream << point.name; }
};

class ConsoleShowsBefore : public ::testing::TestWithParam<ShowingPoint> {};

TEST_P(ConsoleShowsBefore, WaitingOrEnding)
{
    testing::FakeDisplay display({25, 80}, {3, 1});
    // Set before setUp, so that the first expectation below shows that set-up flushes by itself.
    display.gathering = true;
    WatchingClock clock(display);
    FakePrintChecks checks;
    Console console(display, clock, checks);
    console.setUp();
    EXPECT_EQ(display.unflushedChanges, 0) << "set-up shows the hidden cursor at once";
    console.printText("drawn before");
    console.endLine();
    // Two tones still sounding, so that waiting for them takes time.
    console.writeText("\a\a");
    // Guards the test itself: if nothing were unshown here, the zeros below would prove nothing.
    ASSERT_GT(display.unflushedChanges, 0);

    GetParam().act(console);
    // One comparison covers two facts: the length is the number of waits, and each zero means that
    // nothing was hidden at that wait. Two waits must give {0, 0}.
    EXPECT_EQ(clock.unshownAtWaits, std::vector<int>(static_cast<std::size_t>(GetParam().waits), 0))
        << "everything is shown before each wait";
    EXPECT_EQ(display.unflushedChanges == 0, GetParam().showsEverything);
    EXPECT_EQ(display.trimmedRow(3), "drawn before");
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Points, ConsoleShowsBefore, ::testing::Values(
    ShowingPoint{"Flush", [](Console& console) { console.flush(); }, 0},
    ShowingPoint{"WaitForTones", [](Console& console) { console.waitForTones(); }, 1},
    // Places for 32 tones: the 33rd and 34th wait for the first two.
    ShowingPoint{"BeepsThatWaitForPlaces",
        [](Console& console) { console.writeText(std::string(32, '\a')); }, 2, false},
    ShowingPoint{"RestoreCursor", [](Console& console) { console.restoreCursor(); }, 0}),
    [](const ::testing::TestParamInfo<ShowingPoint>& info) { return std::string(info.param.name); });
// clang-format on

// Where a tab's eighth blank lands in the last column (stops 2, 10 on a
// 17-column screen), whether the scroll waits depends on what follows.
TEST(ConsoleTab, EndingInTheLastCellOfTheScreenScrollsOnlyWhenMoreFollows)
{
    // From column 10 the next stop is column 18, so the eight blanks fill columns 10 to 17 and end
    // in the screen's last cell.
    Screen waiting(4, 17, {4, 10});
    waiting.console.writeText("\t");
    EXPECT_EQ(waiting.display.scrolls, 0);
    EXPECT_EQ(waiting.display.rowText(4), ".........        ");
    // The cursor already stands in column 1 of the bottom row although the scroll has not been
    // made.
    EXPECT_EQ(waiting.display.record, (CellPosition{4, 1}));

    Screen goingOn(4, 17, {4, 10});
    // The same tab with one more byte in the same text: the byte needs a cell, so the scroll is
    // made and the blanks move up to row 3.
    goingOn.console.writeText("\tA");
    EXPECT_EQ(goingOn.display.scrolls, 1);
    EXPECT_EQ(goingOn.display.rowText(3), ".........        ");
    EXPECT_EQ(goingOn.display.rowText(4), "A                ");
    EXPECT_EQ(goingOn.display.record, (CellPosition{4, 2}));
}

TEST(ConsoleSetUp, TakesTheDisplaysSizeAndCursorAndOnlyHidesTheCursor)
{
    // More rows than 25 and the cursor on the last of them, so a console with a fixed height would
    // be found out.
    Screen screen(43, 80, {43, 7});
    EXPECT_EQ(screen.display.shape, platform::hiddenCursor);
    EXPECT_EQ(screen.display.runStarts, 1);
    // The run that set-up starts is ended by restoreCursor, not before.
    EXPECT_EQ(screen.display.runEnds, 0);
    EXPECT_EQ(screen.display.writes + screen.display.scrolls + screen.display.clears, 0);
    EXPECT_EQ(screen.display.unflushedChanges, 0);

    screen.console.printText("ab");
    // The cursor began in column 7: six old cells, the two letters and 72 old cells make 80.
    EXPECT_EQ(screen.display.rowText(43), "......ab" + std::string(72, '.'));
    screen.console.endLine();
    EXPECT_EQ(screen.display.scrolls, 1) << "all 43 rows take part in scrolling";
}

TEST(ConsoleSetUp, KeepsACursorPastTheEdgeOnTheScreen)
{
    // A terminal reports one column past the edge after its last column was written.
    Screen screen(25, 80, {5, 81});
    screen.console.printText("a");
    // Column 81 is taken as 80, so the letter lands in the last cell and the cursor wraps to the
    // next row.
    EXPECT_EQ(screen.display.cell(5, 80).character, 'a');
    EXPECT_EQ(screen.display.record, (CellPosition{6, 1}));
}

TEST(ConsoleRestoreCursor, GivesBackTheShapeAtTheConsolesCursor)
{
    Screen screen(25, 80, {3, 1});
    screen.console.writeText("Error 5");
    // Moves the display's cursor behind the console's back, so that the position below can only
    // come from what the console itself remembers.
    screen.display.record = {1, 1};
    screen.console.restoreCursor();
    EXPECT_EQ(screen.display.shape, (platform::CursorShape{true, 0x0607}));
    EXPECT_EQ(screen.display.runEnds, 1);
    // Seven characters from column 1 leave the cursor in column 8.
    EXPECT_EQ(screen.display.record, (CellPosition{3, 8}));
    EXPECT_EQ(screen.display.unflushedChanges, 0);
}

TEST(ConsoleChecks, BreakRequestStopsAnItemBeforeAnythingIsShown)
{
    // Only columns 79 and 80 are left in the row, so "abc" would have to move to the next one; a
    // break check made after that move would show up as a change.
    Screen screen(25, 80, {4, 79});
    screen.checks.breakPending = true;
    // Read after set-up, which makes changes of its own when it hides the cursor.
    const int changes = screen.display.changes();
    EXPECT_THROW(screen.console.printText("abc"), BreakRequested);
    EXPECT_THROW(screen.console.printNumber(1), BreakRequested);
    EXPECT_EQ(screen.display.changes(), changes);
    // The number stops at its break check too, so no "pending" follows.
    EXPECT_EQ(screen.checks.calls, (std::vector<std::string>{"break", "break"}));
}

TEST(ConsoleChecks, LineBreaksAndWrittenTextMakeNoChecks)
{
    Screen screen(25, 80, {4, 1});
    // Stays set throughout, so a check made by either call below would throw and end the test.
    screen.checks.breakPending = true;
    screen.console.endLine();
    screen.console.writeText("Error 244");
    EXPECT_TRUE(screen.checks.calls.empty());
    EXPECT_EQ(screen.display.rowText(5), "Error 244" + std::string(71, '.'));
}

TEST(ConsoleChecks, NumberRaisesAPendingFaultAfterTheBreakCheck)
{
    Screen screen(25, 80, {4, 1});
    screen.checks.faultPending = true;
    const int changes = screen.display.changes();
    EXPECT_THROW(screen.console.printNumber(1), PendingFault);
    // With no break requested the first check passes, and the second one raises the fault before
    // any cell is written.
    EXPECT_EQ(screen.checks.calls, (std::vector<std::string>{"break", "pending"}));
    EXPECT_EQ(screen.display.changes(), changes);
}

TEST(ConsoleChecks, NumberWithoutTextRaisesOverflowAndShowsNothing)
{
    for (const float value : {std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
             std::numeric_limits<float>::quiet_NaN()}) {
        // A new screen for each value, so that one value's outcome cannot carry over to the next.
        Screen screen(25, 80, {4, 1});
        const int changes = screen.display.changes();
        try {
            screen.console.printNumber(value);
            // Reached only when nothing was thrown. An exception of another type is not caught
            // here and fails the test as well.
            ADD_FAILURE() << value << " was printed";
        } catch (const RunTimeError& error) {
            EXPECT_EQ(error.code, errors::overflow);
        }
        EXPECT_EQ(screen.display.changes(), changes) << value;
    }
}

TEST(ConsoleChecks, EmptyItemChangesNothingAtAll)
{
    Screen screen(4, 80, {4, 1});
    // Fills the bottom row, so that a scroll is waiting; the empty items below must not set it
    // off.
    screen.console.printText(std::string(80, 'x'));
    const int changes = screen.display.changes();
    screen.console.printText("");
    screen.console.writeText("");
    EXPECT_EQ(screen.display.changes(), changes) << "not even the cursor record is written";
    // One check for the 80 letters and one for the empty printText; writeText adds none.
    EXPECT_EQ(screen.checks.calls.size(), 2U) << "the break check still comes first";
}

TEST(ConsoleUnseen, ItemsMakeTheirTestsAndDrawNothing)
{
    testing::FakeDisplay display({25, 80}, {4, 1});
    // Has to be set before setUp, which the Screen helper calls in its constructor, so this test
    // builds its parts by hand.
    display.showing = false;
    testing::FakeClock clock;
    FakePrintChecks checks;
    Console console{display, clock, checks};
    console.setUp();
    const int changes = display.changes();

    console.printNumber(12);
    // Holds a tab, a tone and a form feed, since each of them would change a visible screen or
    // sound in a way of its own.
    console.printText("a line\twith a tone \x07 and a form feed \x0c");
    console.endLine();
    console.writeText("Error 244");
    console.waitForTones();
    EXPECT_EQ(display.changes(), changes);
    EXPECT_EQ(display.beeps, 0);
    // The number makes both checks and the text only the break check; endLine, writeText and
    // waitForTones make none, just as on a visible display.
    EXPECT_EQ(checks.calls, (std::vector<std::string>{"break", "pending", "break"}));

    // A number without text still fails, and a break request still ends the item.
    try {
        // The number must still be converted although nothing is shown, or the overflow would go
        // unnoticed.
        console.printNumber(std::numeric_limits<float>::infinity());
        ADD_FAILURE() << "an infinity was printed";
    } catch (const RunTimeError& error) {
        EXPECT_EQ(error.code, errors::overflow);
    }
    checks.breakPending = true;
    EXPECT_THROW(console.printText("abc"), BreakRequested);
}

}  // namespace
}  // namespace kolla
