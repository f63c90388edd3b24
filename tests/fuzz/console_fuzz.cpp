// Arbitrary sequences of console items on screens of 80 and 40 columns and
// various rows, against the invariants of the cell grid: every cell written
// lies on the screen and gets attribute 7, the cursor stays on the screen
// and its record says where the next byte goes, a wrap is deferred only
// after the last cell of the bottom row, and items are placed by the fit
// test with no character lost or doubled.
//
// Where the next byte goes and whether a scroll is owed are learnt by a
// probe: a copy of the console writes one byte while the display only
// watches.

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "errors/run_time_error.h"
#include "fakes/fake_clock.h"
#include "fakes/fake_display.h"
#include "fakes/no_print_checks.h"
#include "output/console.h"
#include "output/number_format.h"

namespace {

using kolla::platform::CellPosition;
using kolla::platform::CursorShape;
using kolla::platform::ScreenSize;

constexpr std::uint8_t consoleAttribute = 7;

[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "console: %s\n", what);
    std::abort();
}

void require(bool condition, const char* what)
{
    if (!condition)
        fail(what);
}

bool isControlByte(char byte)
{
    switch (static_cast<unsigned char>(byte)) {
    case 7:
    case 9:
    case 10:
    case 11:
    case 12:
    case 13:
    case 28:
    case 29:
    case 30:
    case 31:
        return true;
    default:
        return false;
    }
}

struct Run {
    CellPosition start;
    std::string characters;
};

// Forwards to the fake screen and checks each call; while probing it only
// watches and changes nothing.
class CheckedDisplay final : public kolla::platform::Display {
public:
    CheckedDisplay(ScreenSize size, CellPosition cursor) : screen_(size, cursor), size_(size) {}

    ScreenSize size() override { return screen_.size(); }
    CellPosition cursorRecord() override { return screen_.cursorRecord(); }
    CursorShape cursorShape() override { return screen_.cursorShape(); }
    bool gathers() override { return gathering; }
    bool visible() override { return true; }

    void writeCells(CellPosition start, std::string_view characters, std::uint8_t attribute) override
    {
        require(attribute == consoleAttribute, "cells written with an attribute other than 7");
        require(!characters.empty(), "an empty run of cells");
        require(start.row >= 1 && start.row <= size_.rows && start.column >= 1 &&
                start.column + static_cast<int>(characters.size()) - 1 <= size_.columns,
            "cells written off the screen");
        if (probing) {
            probeRuns.push_back({start, std::string{characters}});
            return;
        }
        runs.push_back({start, std::string{characters}});
        screen_.writeCells(start, characters, attribute);
        lastCellsEndBottomRight =
            start.row == size_.rows && start.column + static_cast<int>(characters.size()) - 1 == size_.columns;
    }

    void scrollUp(std::uint8_t attribute) override
    {
        require(attribute == consoleAttribute, "scroll blanks with an attribute other than 7");
        if (probing) {
            probeScrollsBeforeWrite += probeRuns.empty() ? 1 : 0;
            return;
        }
        ++scrolls;
        screen_.scrollUp(attribute);
        lastCellsEndBottomRight = false;
    }

    void clear(std::uint8_t attribute) override
    {
        require(attribute == consoleAttribute, "clear blanks with an attribute other than 7");
        require(!probing, "a probe byte cleared the screen");
        screen_.clear(attribute);
        lastCellsEndBottomRight = false;
    }

    void setCursorRecord(CellPosition position) override
    {
        require(position.row >= 1 && position.row <= size_.rows && position.column >= 1 &&
                position.column <= size_.columns,
            "cursor record off the screen");
        if (!probing)
            screen_.setCursorRecord(position);
    }

    void setCursorShape(CursorShape shape) override
    {
        if (!probing)
            screen_.setCursorShape(shape);
    }
    void startRun() override { screen_.startRun(); }
    void endRun() override { screen_.endRun(); }

    bool hasSpeaker() override { return speaker; }
    void beep() override { require(!probing, "a probe byte beeped"); }
    void flush() override {}

    CellPosition record() const { return screen_.record; }
    const kolla::testing::FakeDisplay& screen() const { return screen_; }

    bool speaker = true;
    bool gathering = false;
    bool probing = false;
    // Calls of the operation under way.
    std::vector<Run> runs;
    int scrolls = 0;
    // Whether the latest change of cells was a write that ended in the last
    // cell of the bottom row: only then may a wrap still be owed.
    bool lastCellsEndBottomRight = false;
    std::vector<Run> probeRuns;
    int probeScrollsBeforeWrite = 0;

private:
    kolla::testing::FakeDisplay screen_;
    ScreenSize size_;
};

// Where the console stands now, learnt without changing anything.
struct Cursor {
    CellPosition next;  // the cell that the next byte goes into
    bool wrapPending = false;
};

Cursor probe(const kolla::Console& console, CheckedDisplay& display)
{
    kolla::Console copy = console;
    display.probing = true;
    display.probeRuns.clear();
    display.probeScrollsBeforeWrite = 0;
    copy.writeText("x");
    display.probing = false;
    require(display.probeRuns.size() == 1 && display.probeRuns[0].characters == "x", "a probe byte went astray");
    return {display.probeRuns[0].start, display.probeScrollsBeforeWrite > 0};
}

std::string writtenCharacters(const std::vector<Run>& runs)
{
    std::string characters;
    for (const Run& run : runs)
        characters += run.characters;
    return characters;
}

std::string withoutBlanks(std::string_view text)
{
    std::string kept;
    for (const char byte : text) {
        if (byte != ' ')
            kept.push_back(byte);
    }
    return kept;
}

// Every character byte of the item reaches the screen once, in order; tabs
// add at most eight blanks each.
void checkCharacters(std::string_view item, const std::vector<Run>& runs)
{
    std::string characters;
    std::size_t tabs = 0;
    for (const char byte : item) {
        if (byte == '\t')
            ++tabs;
        else if (!isControlByte(byte))
            characters.push_back(byte);
    }
    const std::string written = writtenCharacters(runs);
    require(withoutBlanks(written) == withoutBlanks(characters), "a character lost, doubled or moved");
    require(written.size() >= characters.size() + tabs && written.size() <= characters.size() + 8 * tabs,
        "tab blanks out of bounds");
}

// The fit test for an item of characters only: one that fits into a row is
// written on one row, where the cursor stands if it fits there and from
// column 1 otherwise; a longer one starts where the cursor stands.
void checkPlacement(std::string_view item, const Cursor& before, const std::vector<Run>& runs, int rows, int columns)
{
    for (const char byte : item) {
        if (isControlByte(byte))
            return;
    }
    if (item.empty()) {
        require(runs.empty(), "an empty item wrote cells");
        return;
    }
    require(!runs.empty(), "an item wrote no cells");
    const CellPosition start = runs.front().start;
    const int length = static_cast<int>(item.size());
    if (before.wrapPending) {
        require(start == CellPosition{rows, 1}, "item after a deferred wrap not at the bottom row's start");
    } else if (length > columns || before.next.column + length - 1 <= columns) {
        require(start == before.next, "item not started at the cursor");
    } else {
        require(start.column == 1 && start.row == std::min(before.next.row + 1, rows),
            "item that does not fit the rest of the row not moved to the next");
    }
    if (length <= columns)
        require(runs.size() == 1, "item that fits a row split over rows");
}

ScreenSize takeScreen(FuzzedDataProvider& input)
{
    constexpr std::array<int, 8> commonRows{25, 1, 2, 3, 24, 43, 50, 60};
    const int columns = input.ConsumeBool() ? 80 : 40;
    const auto rowChoice = input.ConsumeIntegral<std::uint8_t>();
    const int rows = rowChoice < 200 ? commonRows[rowChoice % commonRows.size()] : rowChoice - 199;
    return {rows, columns};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider input{data, size};
    const ScreenSize screen = takeScreen(input);
    // Wherever the prompt left the cursor.
    const CellPosition start{input.ConsumeIntegralInRange<int>(1, screen.rows),
        input.ConsumeIntegralInRange<int>(1, screen.columns)};
    CheckedDisplay display{screen, start};
    display.speaker = input.ConsumeBool();
    display.gathering = input.ConsumeBool();
    kolla::testing::FakeClock clock;
    kolla::testing::NoPrintChecks checks;
    kolla::Console console{display, clock, checks};
    try {
        console.setUp();
        for (int operation = 0; operation < 200 && input.remaining_bytes() > 0; ++operation) {
            const Cursor before = probe(console, display);
            display.runs.clear();
            display.scrolls = 0;
            const auto kind = input.ConsumeIntegralInRange<int>(0, 4);
            switch (kind) {
            case 0:
            case 3: {
                const std::string item = input.ConsumeRandomLengthString(200);
                if (kind == 0) {
                    console.printText(item);
                    checkPlacement(item, before, display.runs, screen.rows, screen.columns);
                } else {
                    console.writeText(item);
                }
                checkCharacters(item, display.runs);
                break;
            }
            case 1: {
                // Any bit pattern, infinities and NaNs included.
                const float value = std::bit_cast<float>(input.ConsumeIntegral<std::uint32_t>());
                const std::optional<kolla::NumberText> number = kolla::formatPrintNumber(value);
                try {
                    console.printNumber(value);
                    require(number.has_value(), "a number without a text printed");
                } catch (const kolla::RunTimeError& error) {
                    require(!number && error.code == kolla::errors::overflow, "printNumber raised wrongly");
                    require(display.runs.empty() && display.scrolls == 0, "a refused number changed the screen");
                    break;
                }
                checkPlacement(number->view(), before, display.runs, screen.rows, screen.columns);
                checkCharacters(number->view(), display.runs);
                break;
            }
            case 2:
                console.endLine();
                require(display.runs.empty(), "a line break wrote cells");
                break;
            default:
                console.flush();
                require(display.runs.empty() && display.scrolls == 0, "showing the screen changed it");
                require(probe(console, display).next == before.next, "showing the screen moved the cursor");
                break;
            }

            const Cursor after = probe(console, display);
            require(after.next == display.record(), "the cursor record is not where the next byte goes");
            require(after.wrapPending == display.lastCellsEndBottomRight,
                "a wrap owed other than after the last cell of the bottom row");
            if (after.wrapPending)
                require(after.next == CellPosition{screen.rows, 1}, "a deferred wrap not at the bottom row");
            if (kind == 2) {
                const int row = before.wrapPending ? screen.rows : std::min(before.next.row + 1, screen.rows);
                require(after.next == CellPosition{row, 1}, "a line break not to column 1 of the next row");
            }
        }
    } catch (const std::logic_error& error) {
        // The fake screen refuses every call outside its grid.
        std::fprintf(stderr, "console: %s\n", error.what());
        std::abort();
    }
    return 0;
}
