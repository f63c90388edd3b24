#include "screen/terminal_renderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <ostream>
#include <random>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "code_page/code_page_437.h"
#include "fakes/fake_clock.h"
#include "fakes/no_print_checks.h"
#include "output/console.h"

namespace kolla::platform {
namespace {

// A terminal that understands what the renderer sends and nothing more, and
// that trusts no column after a character went into the last one: the
// renderer has to place the cursor itself there, since terminals differ.
// For the same reason a character may go into the last column only with
// autowrap off: with it on, some terminals wrap at once, and at the
// bottom-right cell scroll. NEL is not understood: some emulators move down
// without the return to column 1 there. The bytes pass the output processing
// of a terminal's line discipline first.
struct OutputProcessing {
    const char* name;
    // A line feed goes out as CR LF (ONLCR).
    bool lineFeedAsCarriageReturnLineFeed;
    // A CR goes out as a line feed (OCRNL).
    bool carriageReturnAsLineFeed;

    friend std::ostream& operator<<(std::ostream& stream, const OutputProcessing& modes)
    {
        return stream << modes.name;
    }
};

constexpr OutputProcessing passedThrough{"PassedThrough", false, false};

screen::RendererOptions optionsFor(const OutputProcessing& modes)
{
    screen::RendererOptions options;
    options.carriageReturnReturns = !modes.carriageReturnAsLineFeed;
    options.lineFeedReturns = modes.lineFeedAsCarriageReturnLineFeed;
    return options;
}

class TerminalModel {
public:
    TerminalModel(ScreenSize size, CellPosition cursor, OutputProcessing modes = passedThrough)
        : size_(size),
          cells_(static_cast<std::size_t>(size.rows), std::string(static_cast<std::size_t>(size.columns), ' ')),
          cursor_(cursor), modes_(modes)
    {
        for (int byte = 0; byte < 256; ++byte)
            fromGlyph_[std::string(code_page::codePage437Glyph(static_cast<unsigned char>(byte)))] =
                static_cast<char>(byte);
        fromGlyph_[" "] = ' ';
    }

    void feed(std::string_view sent)
    {
        std::string bytes;
        for (const char byte : sent) {
            if (byte == '\n' && modes_.lineFeedAsCarriageReturnLineFeed)
                bytes += "\r\n";
            else if (byte == '\r' && modes_.carriageReturnAsLineFeed)
                bytes.push_back('\n');
            else
                bytes.push_back(byte);
        }
        for (std::size_t index = 0; index < bytes.size();) {
            const auto byte = static_cast<unsigned char>(bytes[index]);
            if (byte == 0x1b) {
                index = escape(bytes, index + 1);
            } else if (byte == '\r') {
                cursor_.column = 1;
                ++index;
            } else if (byte == '\n') {
                // The column stays, and a character in the last column leaves it unknown.
                lineFeed();
                ++index;
            } else if (byte == '\a') {
                ++bells;
                ++index;
            } else if (byte == 0x18) {
                // CAN: cancels a sequence; nothing to cancel here.
                ++index;
            } else if (byte < 0x20 || byte == 0x7f) {
                fail("a control byte " + std::to_string(byte) + " reached the terminal");
                ++index;
            } else {
                std::size_t length = byte < 0x80 ? 1 : byte < 0xe0 ? 2 : byte < 0xf0 ? 3 : 4;
                const auto glyph = fromGlyph_.find(std::string(bytes.substr(index, length)));
                if (glyph == fromGlyph_.end())
                    fail("no code page 437 glyph");
                else
                    put(glyph->second);
                index += length;
            }
        }
    }

    std::string row(int row) const { return cells_[static_cast<std::size_t>(row - 1)]; }
    // Every cell holds the character, which no byte sent can leave there.
    void fill(char character)
    {
        for (std::string& row : cells_)
            row.assign(row.size(), character);
    }
    CellPosition cursor() const { return cursor_; }

    std::vector<std::string> faults;
    int bells = 0;
    // Characters written while autowrap was off, the slow way on some terminals.
    int writtenWithoutAutowrap = 0;
    int scrolledOff = 0;
    bool cursorVisible = true;
    bool autowrap = true;

private:
    static constexpr int untrusted = -1000;

    void fail(std::string fault) { faults.push_back(std::move(fault)); }

    void put(char character)
    {
        if (cursor_.column < 1 || cursor_.column > size_.columns) {
            fail("a character written at an unknown column");
            return;
        }
        if (autowrap && cursor_.column == size_.columns) {
            fail("a character written into the last column with autowrap on");
            return;
        }
        if (!autowrap)
            ++writtenWithoutAutowrap;
        cells_[static_cast<std::size_t>(cursor_.row - 1)][static_cast<std::size_t>(cursor_.column - 1)] = character;
        cursor_.column = cursor_.column == size_.columns ? untrusted : cursor_.column + 1;
    }

    void lineFeed()
    {
        if (cursor_.row < size_.rows) {
            ++cursor_.row;
            return;
        }
        cells_.erase(cells_.begin());
        cells_.emplace_back(static_cast<std::size_t>(size_.columns), ' ');
        ++scrolledOff;
    }

    std::size_t escape(std::string_view bytes, std::size_t index)
    {
        if (index >= bytes.size()) {
            fail("a sequence cut off");
            return index;
        }
        const char kind = bytes[index++];
        if (kind == 'D') {
            lineFeed();
            return index;
        }
        if (kind != '[') {
            fail(std::string("an unknown escape ") + kind);
            return index;
        }
        std::string parameters;
        while (index < bytes.size() && (bytes[index] < 0x40 || bytes[index] > 0x7e))
            parameters.push_back(bytes[index++]);
        if (index >= bytes.size()) {
            fail("a sequence cut off");
            return index;
        }
        control(parameters, bytes[index]);
        return index + 1;
    }

    void control(const std::string& parameters, char final)
    {
        // A parameter left out counts as 1.
        const auto number = [&parameters](std::size_t which) {
            std::size_t start = 0;
            for (std::size_t skip = 0; skip < which; ++skip) {
                start = parameters.find(';', start);
                if (start == std::string::npos)
                    return 1;
                ++start;
            }
            const std::string field = parameters.substr(start, parameters.find(';', start) - start);
            return field.empty() ? 1 : std::stoi(field);
        };
        if (final == 'H') {
            cursor_ = {number(0), number(1)};
        } else if (final == 'C' || final == 'D') {
            if (cursor_.column == untrusted)
                fail("a relative move from an unknown column");
            cursor_.column += final == 'C' ? number(0) : -number(0);
        } else if (final == 'J' && parameters == "2") {
            for (std::string& row : cells_)
                row.assign(row.size(), ' ');
        } else if (final == 'J' && parameters.empty()) {
            // From the cursor to the end of the screen.
            std::string& row = cells_[static_cast<std::size_t>(cursor_.row - 1)];
            row.replace(static_cast<std::size_t>(cursor_.column - 1), std::string::npos,
                row.size() - static_cast<std::size_t>(cursor_.column - 1), ' ');
            for (std::size_t below = static_cast<std::size_t>(cursor_.row); below < cells_.size(); ++below)
                cells_[below].assign(cells_[below].size(), ' ');
        } else if (final == 'm') {
            // Colours: attribute 7 is the only one the console uses.
        } else if (final == 'r' && parameters.empty()) {
            // The whole screen scrolls; the cursor goes home.
            cursor_ = {1, 1};
        } else if ((final == 'h' || final == 'l') && (parameters == "?25" || parameters == "?7")) {
            (parameters == "?25" ? cursorVisible : autowrap) = final == 'h';
        } else {
            fail("an unknown sequence " + parameters + final);
        }
    }

    ScreenSize size_;
    std::vector<std::string> cells_;
    CellPosition cursor_;
    OutputProcessing modes_;
    std::map<std::string, char> fromGlyph_;
};

// The renderer behind the display interface, its bytes going to the model.
class RenderedDisplay final : public Display {
public:
    RenderedDisplay(ScreenSize size, CellPosition cursor, screen::RendererOptions options,
        OutputProcessing modes = passedThrough)
        : renderer(size, std::move(options), cursor), terminal(size, cursor, modes), size_(size), start_(cursor)
    {
    }

    ScreenSize size() override { return size_; }
    CellPosition cursorRecord() override { return start_; }
    CursorShape cursorShape() override { return {}; }
    bool gathers() override { return gathering; }
    bool visible() override { return true; }
    void writeCells(CellPosition start, std::string_view characters, std::uint8_t attribute) override
    {
        renderer.writeCells(start, characters, attribute);
        shown += characters.size();
    }
    void scrollUp(std::uint8_t attribute) override
    {
        renderer.scrollUp(attribute);
        ++scrolls;
    }
    void clear(std::uint8_t attribute) override { renderer.clear(attribute); }
    void setCursorRecord(CellPosition position) override { record = position; }
    void setCursorShape(CursorShape shape) override
    {
        if (shape.visible)
            renderer.showCursor(record);
        else
            renderer.hideCursor();
    }
    void startRun() override {}
    void endRun() override {}
    bool hasSpeaker() override { return true; }
    void beep() override { renderer.beep(); }
    void flush() override
    {
        if (!renderer.output().empty())
            ++writes;
        sent += renderer.output().size();
        terminal.feed(renderer.output());
        renderer.output().clear();
    }

    screen::TerminalRenderer renderer;
    TerminalModel terminal;
    CellPosition record{};
    bool gathering = false;
    std::size_t shown = 0;
    std::size_t sent = 0;
    int writes = 0;
    int scrolls = 0;

private:
    ScreenSize size_;
    CellPosition start_;
};

struct RenderedScreen {
    RenderedScreen(ScreenSize size, CellPosition cursor, screen::RendererOptions options = {}, bool gathering = false,
        OutputProcessing modes = passedThrough)
        : display(size, cursor, std::move(options), modes)
    {
        display.gathering = gathering;
        console.setUp();
    }

    RenderedDisplay display;
    testing::FakeClock clock;
    testing::NoPrintChecks checks;
    Console console{display, clock, checks};
};

void expectTerminalShowsTheCells(const RenderedDisplay& display, int rows)
{
    EXPECT_EQ(display.terminal.faults, std::vector<std::string>{});
    for (int row = 1; row <= rows; ++row)
        ASSERT_EQ(display.terminal.row(row), std::string(display.renderer.grid().rowCharacters(row))) << "row " << row;
}

// The glyph bytes that the model maps back; 00h and 20h both show as a blank.
std::string randomItem(std::mt19937& random)
{
    static constexpr std::string_view controls = "\a\t\n\v\f\r\034\035\036\037";
    std::uniform_int_distribution<int> length(0, 120);
    std::uniform_int_distribution<int> kind(0, 40);
    std::uniform_int_distribution<int> anyByte(1, 255);
    std::string item;
    for (int count = length(random); count > 0; --count) {
        const int choice = kind(random);
        if (choice == 0)
            item.push_back(controls[static_cast<std::size_t>(random() % controls.size())]);
        else if (choice < 4)
            item.push_back(static_cast<char>(anyByte(random)));
        else
            item.push_back(static_cast<char>('a' + choice % 26));
    }
    return item;
}

class RendererAgainstTerminal : public ::testing::TestWithParam<std::tuple<int, OutputProcessing>> {};

TEST_P(RendererAgainstTerminal, EveryOperationLeavesTheTerminalShowingTheCells)
{
    const auto& [columns, modes] = GetParam();
    constexpr int rows = 6;
    std::mt19937 random(static_cast<unsigned>(columns));
    for (int round = 0; round < 40; ++round) {
        const CellPosition start{1 + round % rows, 1 + (round * 7) % columns};
        RenderedScreen screen({rows, columns}, start, optionsFor(modes), false, modes);
        for (int step = 0; step < 60; ++step) {
            switch (random() % 4) {
            case 0:
                screen.console.endLine();
                break;
            case 1:
                screen.console.writeText(randomItem(random));
                break;
            default:
                screen.console.printText(randomItem(random));
                break;
            }
            expectTerminalShowsTheCells(screen.display, rows);
            if (::testing::Test::HasFailure())
                return;
        }
        screen.console.restoreCursor();
        EXPECT_EQ(screen.display.terminal.cursor(), screen.display.record);
        EXPECT_TRUE(screen.display.terminal.cursorVisible);
        EXPECT_TRUE(screen.display.terminal.autowrap);
        EXPECT_EQ(screen.display.terminal.scrolledOff, screen.display.scrolls) << "scrolled rows go to the scroll-back";
    }
}

// The renderer is told the output processing that the terminal's modes show.
INSTANTIATE_TEST_SUITE_P(Widths, RendererAgainstTerminal,
    ::testing::Combine(::testing::Values(80, 40, 17, 2, 1),
        ::testing::Values(passedThrough, OutputProcessing{"LineFeedAsCarriageReturnLineFeed", true, false},
            OutputProcessing{"CarriageReturnAsLineFeed", false, true}, OutputProcessing{"BothTranslated", true, true})),
    [](const ::testing::TestParamInfo<std::tuple<int, OutputProcessing>>& info) {
        return std::to_string(std::get<0>(info.param)) + "Columns" + std::get<1>(info.param).name;
    });

// A window that takes a new size during the run shows anything at first;
// from the resize on it shows the cells with their bottom row on its own
// (their top rows out of sight in a shorter window as the cursor goes
// down), each row as far as the window is wide, and the cursor ends below
// what was drawn.
struct WindowCase {
    const char* name;
    ScreenSize window;

    friend std::ostream& operator<<(std::ostream& stream, const WindowCase& window) { return stream << window.name; }
};

class RendererInAResizedWindow : public ::testing::TestWithParam<WindowCase> {};

TEST_P(RendererInAResizedWindow, ShowsTheCellsFromTheBottomRowUpAndEndsBelowThem)
{
    const ScreenSize window = GetParam().window;
    constexpr ScreenSize cells{8, 30};
    std::mt19937 random(static_cast<unsigned>(window.rows * 100 + window.columns));
    for (int round = 0; round < 30; ++round) {
        RenderedScreen screen(cells, {1 + round % cells.rows, 1});
        for (int step = 0; step < round % 7 * 3; ++step) {
            screen.console.printText(randomItem(random));
            screen.console.endLine();
        }
        screen.display.flush();
        // What the window shows after the resize is the terminal's business:
        // the renderer has to put every cell right.
        TerminalModel& terminal = screen.display.terminal;
        terminal = TerminalModel(window, {std::min(5, window.rows), std::min(3, window.columns)});
        terminal.fill('\0');
        screen.display.renderer.resize(window, screen.display.record);
        screen.display.flush();
        for (int row = 1; row <= window.rows; ++row)
            ASSERT_EQ(terminal.row(row).find('\0'), std::string::npos) << "round " << round << ", window row " << row;
        for (int step = 0; step < 25; ++step) {
            if (random() % 3 == 0) {
                screen.console.endLine();
            } else {
                screen.console.printText(randomItem(random));
            }
        }
        screen.console.restoreCursor();

        const screen::CellGrid& grid = screen.display.renderer.grid();
        const CellPosition record = screen.display.record;
        const CellPosition shownAt = terminal.cursor();
        const int offset = shownAt.row - record.row;
        ASSERT_EQ(terminal.faults, std::vector<std::string>{}) << "round " << round;
        if (window.rows >= cells.rows) {
            EXPECT_EQ(offset, window.rows - cells.rows) << "the bottom rows together";
        } else {
            EXPECT_GE(offset, window.rows - cells.rows);
            EXPECT_LE(offset, 0);
        }
        EXPECT_EQ(shownAt.column, std::min(record.column, window.columns));
        for (int row = 1; row <= window.rows; ++row) {
            const int cellRow = row - offset;
            ASSERT_EQ(terminal.row(row).find('\0'), std::string::npos) << "round " << round << ", window row " << row;
            if (cellRow < 1 || cellRow > cells.rows)
                continue;
            std::string expected(grid.rowCharacters(cellRow).substr(0, static_cast<std::size_t>(window.columns)));
            expected.resize(static_cast<std::size_t>(window.columns), ' ');
            // Cells never written since the start may show anything but what was there before the resize.
            const std::string_view known = grid.rowKnown(cellRow);
            std::string shown = terminal.row(row);
            for (std::size_t column = 0; column < expected.size() && column < known.size(); ++column) {
                if (known[column] == 0)
                    shown[column] = expected[column];
            }
            ASSERT_EQ(shown, expected) << "round " << round << ", window row " << row << " record " << record.row << ","
                                       << record.column << " offset " << offset << " cursor " << shownAt.row;
        }
        EXPECT_TRUE(terminal.autowrap);
        EXPECT_TRUE(terminal.cursorVisible);
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Windows, RendererInAResizedWindow, ::testing::Values(
    WindowCase{"Taller", {12, 30}},
    WindowCase{"Wider", {8, 45}},
    WindowCase{"TallerAndWider", {20, 50}},
    WindowCase{"Shorter", {5, 30}},
    WindowCase{"Narrower", {8, 12}},
    WindowCase{"ShorterAndNarrower", {3, 7}},
    WindowCase{"OneCell", {1, 1}},
    WindowCase{"TheSame", {8, 30}}),
    [](const ::testing::TestParamInfo<WindowCase>& info) { return std::string(info.param.name); });
// clang-format on

// Where a run reaches the last column autowrap has to be off; everywhere
// else it stays on, so only the characters of such runs go out without it.
struct EdgeCase {
    const char* name;
    ScreenSize size;
    CellPosition start;
    void (*draw)(Console& console);
    int writtenWithoutAutowrap;

    friend std::ostream& operator<<(std::ostream& stream, const EdgeCase& edge) { return stream << edge.name; }
};

class RendererAtTheEdge : public ::testing::TestWithParam<EdgeCase> {};

TEST_P(RendererAtTheEdge, KeepsAutowrapOnExceptForRunsThatReachTheLastColumn)
{
    const EdgeCase& edge = GetParam();
    RenderedScreen screen(edge.size, edge.start);
    edge.draw(screen.console);
    screen.console.restoreCursor();
    expectTerminalShowsTheCells(screen.display, edge.size.rows);
    EXPECT_EQ(screen.display.terminal.writtenWithoutAutowrap, edge.writtenWithoutAutowrap);
    EXPECT_EQ(screen.display.terminal.scrolledOff, screen.display.scrolls);
    EXPECT_EQ(screen.display.terminal.cursor(), screen.display.record);
    EXPECT_TRUE(screen.display.terminal.autowrap);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, RendererAtTheEdge, ::testing::Values(
    EdgeCase{"ShortLines", {5, 10}, {1, 1}, [](Console& console) {
        for (const char* line : {"abc", "defghijkl", "", "m"}) {
            console.printText(line);
            console.endLine();
        }
    }, 0},
    EdgeCase{"LastColumnOfTheBottomRowThenALineBreak", {4, 10}, {4, 1}, [](Console& console) {
        console.printText("0123456789");
        console.endLine();
        console.printText("next");
        console.endLine();
        console.printText("after");
    }, 10},
    EdgeCase{"BottomRightCellThenMoreText", {3, 10}, {3, 6}, [](Console& console) {
        console.writeText("vwxyz");
        console.writeText("ab");
    }, 5},
    EdgeCase{"LineLongerThanARow", {4, 10}, {2, 1}, [](Console& console) {
        console.printText(std::string(25, 'w'));
        console.endLine();
        console.printText("short");
    }, 20},
    EdgeCase{"TabThatReachesTheLastColumn", {4, 10}, {1, 1}, [](Console& console) {
        // Stops stand in columns 2 and 10: one blank at the edge, one on the next row.
        console.writeText("abcdefghi\tX");
    }, 1},
    EdgeCase{"WidthOfOne", {4, 1}, {4, 1}, [](Console& console) {
        console.printText("abc");
        console.endLine();
        // A tab writes its eight blanks, one per row.
        console.writeText("d\te");
    }, 13}),
    [](const ::testing::TestParamInfo<EdgeCase>& info) { return std::string(info.param.name); });
// clang-format on

TEST(TerminalRenderer, RestoreSequenceLeavesAnyStateUsable)
{
    TerminalModel terminal({25, 80}, {3, 80});
    terminal.feed("\x1b[?25l\x1b[?7l");
    terminal.feed(screen::TerminalRenderer::restoreSequence({7, 12}));
    EXPECT_EQ(terminal.faults, std::vector<std::string>{});
    EXPECT_EQ(terminal.cursor(), (CellPosition{7, 12}));
    EXPECT_TRUE(terminal.cursorVisible);
    EXPECT_TRUE(terminal.autowrap);
    EXPECT_EQ(screen::TerminalRenderer::restoreSequence({7, 12}).front(), '\x18') << "CAN cancels a half-sent sequence";
}

// Where the bytes sent may be cut without cutting a sequence or a glyph:
// a terminal reads some part of them, and a discard drops the rest.
std::vector<std::size_t> cutPoints(std::string_view bytes)
{
    std::vector<std::size_t> cuts{0};
    for (std::size_t index = 0; index < bytes.size();) {
        const auto byte = static_cast<unsigned char>(bytes[index]);
        if (byte == 0x1b && index + 1 < bytes.size() && bytes[index + 1] == '[') {
            index += 2;
            while (index < bytes.size() && (bytes[index] < 0x40 || bytes[index] > 0x7e))
                ++index;
            ++index;
        } else {
            index += byte < 0x80 ? 1 : byte < 0xe0 ? 2 : byte < 0xf0 ? 3 : 4;
        }
        cuts.push_back(std::min(index, bytes.size()));
    }
    return cuts;
}

// Random items, each sent once drawn: whatever part of an item's bytes the
// terminal has read, the restore for the lowest text since the last sending
// leaves the cursor in column 1 of a row below all text, the shell's lines
// above the start and old text below it included, and every row above it as
// it was, scrolled once
// at most. The restore for the lowest text since the start does the same
// for any part of all the bytes.
TEST(TerminalRenderer, RestoreBelowTheTextFitsEveryPartOfTheOutput)
{
    const ScreenSize size{12, 30};
    std::map<int, int> restoreRows;
    for (const CellPosition start : {CellPosition{3, 1}, CellPosition{4, 7}, CellPosition{12, 1}}) {
        for (const unsigned seed : {1U, 2U, 3U}) {
            SCOPED_TRACE("start " + std::to_string(start.row) + "," + std::to_string(start.column) + ", seed " +
                std::to_string(seed));
            RenderedScreen rendered(size, start, {}, true);
            screen::TerminalRenderer& renderer = rendered.display.renderer;
            TerminalModel shell(size, {1, 1});
            for (int row = 1; row < start.row; ++row)
                shell.feed("\x1b[" + std::to_string(row) + "H$ shell");
            // Old text below the prompt, as a program that moved the cursor up left it.
            for (int row = start.row + 1; row <= size.rows; ++row)
                shell.feed("\x1b[" + std::to_string(row) + "Hold text");
            shell.feed("\x1b[" + std::to_string(start.row) + "H" +
                std::string(static_cast<std::size_t>(start.column - 1), '>'));
            const TerminalModel shellAtStart = shell;
            const auto expectBelowTheText = [&](const TerminalModel& shown, const std::string& restore,
                                                std::size_t cut) {
                TerminalModel ended = shown;
                ended.feed(restore);
                const int scrolled = ended.scrolledOff - shown.scrolledOff;
                const CellPosition cursor = ended.cursor();
                ++restoreRows[scrolled > 0 ? 0 : cursor.row];
                ASSERT_EQ(ended.faults, std::vector<std::string>{}) << "cut at " << cut;
                ASSERT_EQ(cursor.column, 1) << "cut at " << cut;
                ASSERT_LE(scrolled, 1);
                for (int row = cursor.row; row <= size.rows; ++row)
                    ASSERT_EQ(ended.row(row), std::string(30, ' ')) << "row " << row << ", cut at " << cut;
                for (int row = 1; row < cursor.row; ++row)
                    ASSERT_EQ(ended.row(row), shown.row(row + scrolled)) << "row " << row << ", cut at " << cut;
            };

            std::mt19937 random(seed);
            int lowestEver = renderer.lowestSinceMark();
            for (int item = 0; item < 24; ++item) {
                lowestEver = std::max(lowestEver, renderer.lowestSinceMark());
                renderer.markSent();
                const std::size_t before = renderer.output().size();
                rendered.console.printText(randomItem(random));
                const std::string bytes = renderer.output().substr(before);
                const std::string restore = renderer.restoreBelow(renderer.lowestSinceMark(), start);
                std::size_t fed = 0;
                for (const std::size_t cut : cutPoints(bytes)) {
                    shell.feed(std::string_view(bytes).substr(fed, cut - fed));
                    fed = cut;
                    expectBelowTheText(shell, restore, before + cut);
                }
            }
            lowestEver = std::max(lowestEver, renderer.lowestSinceMark());
            const std::string all = renderer.output();
            const std::string afterDiscard = renderer.restoreBelow(lowestEver, start);
            TerminalModel partly = shellAtStart;
            std::size_t fed = 0;
            for (const std::size_t cut : cutPoints(all)) {
                partly.feed(std::string_view(all).substr(fed, cut - fed));
                fed = cut;
                expectBelowTheText(partly, afterDiscard, cut);
            }
        }
    }
    EXPECT_GT(restoreRows.size(), 3U) << "restores on several rows, a scroll among them";
    EXPECT_TRUE(restoreRows.contains(0));
}

// Where the restore for the lowest text puts the cursor once everything has
// arrived: in column 1 of the row right below the text, at the bottom row
// after one more scroll.
struct BelowCase {
    const char* name;
    CellPosition start;
    void (*draw)(Console& console);
    CellPosition cursor;
    int scrolls;

    friend std::ostream& operator<<(std::ostream& stream, const BelowCase& below) { return stream << below.name; }
};

class RestoreBelow : public ::testing::TestWithParam<BelowCase> {};

TEST_P(RestoreBelow, PutsTheCursorRightBelowTheText)
{
    const BelowCase& below = GetParam();
    RenderedScreen rendered({12, 30}, below.start);
    below.draw(rendered.console);
    RenderedDisplay& display = rendered.display;
    const int scrolledBefore = display.terminal.scrolledOff;
    // The program's cursor as high as it goes: the text alone decides.
    display.terminal.feed(display.renderer.restoreBelow(display.renderer.lowestText(), {1, 1}));
    EXPECT_EQ(display.terminal.faults, std::vector<std::string>{});
    EXPECT_EQ(display.terminal.cursor(), below.cursor);
    EXPECT_EQ(display.terminal.scrolledOff - scrolledBefore, below.scrolls);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, RestoreBelow, ::testing::Values(
    BelowCase{"NothingDrawn", {3, 1}, [](Console&) {}, {3, 1}, 0},
    BelowCase{"AfterTheShellsLine", {4, 7}, [](Console&) {}, {5, 1}, 0},
    // What the shell left on the bottom row, such as printf's text without
    // its line end, is kept by a scroll.
    BelowCase{"AfterTheShellsTextOnTheBottomRow", {12, 4}, [](Console&) {}, {12, 1}, 1},
    BelowCase{"AnExclamationMarkAloneBelowTheCursor", {3, 1}, [](Console& console) {
        console.printText("\x1f\x1f!");
    }, {6, 1}, 0},
    BelowCase{"BlanksAloneBelowTheCursor", {3, 1}, [](Console& console) {
        console.printText("\x1f\x1f   ");
    }, {3, 1}, 0},
    BelowCase{"TextOnARow", {3, 1}, [](Console& console) { console.printText("abc"); }, {4, 1}, 0},
    BelowCase{"BlankRowsBelowTheText", {3, 1}, [](Console& console) {
        console.printText("abc");
        console.writeText("\r\r\r");
    }, {4, 1}, 0},
    BelowCase{"TextOnTheBottomRow", {12, 1}, [](Console& console) { console.printText("abc"); }, {12, 1}, 1},
    BelowCase{"ScrolledByALineBreak", {12, 1}, [](Console& console) {
        console.printText("abc");
        console.endLine();
    }, {12, 1}, 0},
    BelowCase{"ScrolledTwice", {12, 1}, [](Console& console) {
        console.printText("abc");
        console.writeText("\r\r");
    }, {11, 1}, 0},
    BelowCase{"Cleared", {5, 1}, [](Console& console) {
        console.printText("abc");
        console.writeText("\fx");
    }, {2, 1}, 0}),
    [](const ::testing::TestParamInfo<BelowCase>& info) { return std::string(info.param.name); });
// clang-format on

// The lowest row with text, as the drawing records it and as a redraw
// finds it again in the cells: any byte but the blank is text, and so is a
// cell from before the program, down to the bottom row of the window.
TEST(TerminalRenderer, LowestTextIsTheLowestRowWithAnyByteButABlank)
{
    struct Case {
        const char* name;
        CellPosition knownFrom;
        std::string_view characters;
        int lowest;
    };
    const Case cases[] = {
        {"an exclamation mark alone", {3, 1}, "!", 5},
        {"an exclamation mark after blanks", {3, 1}, "  !", 5},
        {"a control byte's glyph", {3, 1}, "\x01", 5},
        {"blanks alone", {3, 1}, "   ", 2},
        {"the shell's text on the bottom row", {12, 4}, "", 12},
        {"the shell's text in the bottom row's last column", {12, 30}, "", 12},
        {"the shell's text on the row above the bottom", {11, 4}, "", 11},
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.name);
        screen::TerminalRenderer renderer({12, 30}, {}, entry.knownFrom);
        renderer.writeCells({5, 1}, entry.characters, 7);
        EXPECT_EQ(renderer.lowestText(), entry.lowest);
        renderer.redraw();
        EXPECT_EQ(renderer.lowestText(), entry.lowest) << "found again by a redraw";
    }
}

void printPair(Console& console, int pair, std::mt19937& random)
{
    std::uniform_int_distribution<int> lineLength(0, 90);
    for (const char* name : {"ALT.TXT", "NEU.TXT"}) {
        console.printNumber(static_cast<float>(pair));
        console.printText(" ");
        console.printText(name);
        console.printText(": ");
        console.printText(std::string(static_cast<std::size_t>(lineLength(random)), 'x'));
        console.endLine();
    }
}

TEST(TerminalRenderer, ScreenOfPairsCostsLittleMoreThanOneBytePerCharacter)
{
    RenderedScreen screen({25, 80}, {25, 1});
    std::mt19937 random(12);
    for (int pair = 1; pair <= 100; ++pair)
        printPair(screen.console, pair, random);
    expectTerminalShowsTheCells(screen.display, 25);
    const double bytesPerCharacter =
        static_cast<double>(screen.display.sent) / static_cast<double>(screen.display.shown);
    EXPECT_LE(bytesPerCharacter, 1.2);
}

// Flushed once per pair, a display that gathers sends one write per pair,
// and the very bytes that it would send operation by operation.
TEST(TerminalRenderer, GatheredPairsGoOutInOneWriteEachWithTheSameBytes)
{
    constexpr int pairs = 100;
    RenderedScreen direct({25, 80}, {25, 1});
    RenderedScreen gathered({25, 80}, {25, 1}, {}, true);
    std::mt19937 directRandom(12);
    std::mt19937 gatheredRandom(12);
    const int writesAfterSetUp = gathered.display.writes;
    for (int pair = 1; pair <= pairs; ++pair) {
        printPair(direct.console, pair, directRandom);
        printPair(gathered.console, pair, gatheredRandom);
        gathered.console.flush();
        expectTerminalShowsTheCells(gathered.display, 25);
        if (::testing::Test::HasFailure())
            return;
    }
    EXPECT_EQ(gathered.display.writes - writesAfterSetUp, pairs);
    EXPECT_GT(direct.display.writes, 10 * pairs) << "operation by operation: a write for each item";
    EXPECT_EQ(gathered.display.sent, direct.display.sent);
    EXPECT_LE(static_cast<double>(gathered.display.sent) / static_cast<double>(gathered.display.shown), 1.2);
}

// After a stop the shell has written over the screen. The redraw puts back
// every cell that the program knows, in the run's modes, and leaves alone
// the cells that held what was there before the program started, for it
// cannot tell what they show now.
void expectKnownCellsShownTheRestUntouched(const RenderedDisplay& display, const std::vector<std::string>& before)
{
    EXPECT_EQ(display.terminal.faults, std::vector<std::string>{});
    const screen::CellGrid& grid = display.renderer.grid();
    for (int row = 1; row <= grid.size().rows; ++row) {
        const std::string shown = display.terminal.row(row);
        const std::string_view known = grid.rowKnown(row);
        std::string expected(grid.rowCharacters(row));
        for (std::size_t column = 0; column < expected.size(); ++column) {
            if (known[column] == 0)
                expected[column] = before[static_cast<std::size_t>(row - 1)][column];
        }
        EXPECT_EQ(shown, expected) << "row " << row;
    }
}

TEST(TerminalRenderer, RedrawShowsTheKnownCellsAgainAndLeavesTheRest)
{
    constexpr int rows = 8;
    for (const int columns : {80, 40}) {
        SCOPED_TRACE(std::to_string(columns) + " columns");
        const std::string prompt = "$ kolla x";
        const CellPosition start{3, static_cast<int>(prompt.size()) + 1};
        RenderedDisplay display({rows, columns}, start, {});
        TerminalModel& terminal = display.terminal;
        terminal.feed("\x1b[?7l\x1b[1;1Hfirst line\x1b[2;1Hearlier output\x1b[3;1H" + prompt + "\x1b[?7h");
        testing::FakeClock clock;
        testing::NoPrintChecks checks;
        Console console(display, clock, checks);
        console.setUp();
        // Two scrolls take the rows from before up with them.
        for (const std::string& line : {std::string(), std::string("one"), std::string(columns + columns / 2, 'w'),
                 std::string("two"), std::string("three"), std::string("four")}) {
            console.printText(line);
            console.endLine();
        }
        console.writeText("\tend");

        // What a shell does while the program is stopped; the bytes gathered
        // before the stop are no use any more.
        terminal.feed("\x1b[?7l\x1b[1;3Hshell\x1b[4;1H[1]+  Stopped\x1b[5;1H$ fg\x1b[7;5Hx\x1b[?7h\x1b[?25h");
        std::vector<std::string> disturbed;
        for (int row = 1; row <= rows; ++row)
            disturbed.push_back(terminal.row(row));
        display.renderer.output() = "\x1b[5;5Hgathered";
        display.renderer.redraw();
        display.flush();
        EXPECT_FALSE(terminal.cursorVisible);
        expectKnownCellsShownTheRestUntouched(display, disturbed);
        EXPECT_EQ(terminal.row(1).substr(0, prompt.size()), "$ shell x") << "the prompt's cells, scrolled up twice";

        // Drawing goes on from there.
        console.printText("after the stop");
        console.endLine();
        console.printText("and on");
        expectKnownCellsShownTheRestUntouched(display, disturbed);
    }
}

}  // namespace
}  // namespace kolla::platform
