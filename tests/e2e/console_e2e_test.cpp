// The screen as a user sees it: the real binary in a tmux pane, started
// below a shell prompt, compared cell for cell with what line-by-line output
// has to leave there.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "e2e/tmux_harness.h"

namespace kolla::e2e {
namespace {

constexpr int paneRows = 25;
const std::string prompt = "$ kolla a.txt b.txt";

// Code page 437; 81h is the u with diaeresis.
const std::vector<std::string> banner = {"", "Kollatier 98! Jana Beispiel jana.beispiel@example.org", "",
    "Kollatiert zwei ASCII Dateien Zeile f\x81r Zeile auf", "Unterschiede und zeigt diese an.", "",
    "Syntax KOLLA [Datei1] [Datei2]", "", "Ausgabe am Bildschirm und in der Datei AUSGABE.TXT", ""};
const std::vector<std::string> endMessage = {"", "Ende des Kollatiers!", ""};

// What a terminal shows after shell lines and then print statements that
// each start in column 1: a statement wraps at the right edge, one that
// fills its last row exactly leaves an empty row, and the screen scrolls at
// the bottom.
class ExpectedScreen {
public:
    ExpectedScreen(int columns, bool utf8) : columns_(columns), utf8_(utf8), rows_(paneRows, blankRow()) {}

    void shellLine(const std::string& line)
    {
        write(line);
        newRow();
    }

    void statements(const std::vector<std::string>& lines)
    {
        for (const std::string& line : lines) {
            for (std::size_t start = 0; start < line.size(); start += static_cast<std::size_t>(columns_)) {
                const std::string part = line.substr(start, static_cast<std::size_t>(columns_));
                write(part);
                if (part.size() == static_cast<std::size_t>(columns_))
                    newRow();
            }
            newRow();
        }
    }

    // Text that no line break ends, such as the fatal message.
    void unfinishedLine(const std::string& text)
    {
        write(text);
        cursorColumn_ = static_cast<int>(text.size());
    }

    void lineBreak() { newRow(); }

    // Where a program that cannot learn the cursor's place starts.
    void toBottomRow()
    {
        cursorRow_ = paneRows - 1;
        cursorColumn_ = 0;
    }

    std::vector<std::string> shown() const { return shownRows(rows_); }
    std::vector<std::string> shownHistory() const { return shownRows(scrolledOff_); }
    PaneCursor cursor() const { return {cursorColumn_, cursorRow_, true}; }

private:
    std::string blankRow() const { return std::string(static_cast<std::size_t>(columns_), ' '); }

    void write(const std::string& text) { rows_[static_cast<std::size_t>(cursorRow_)].replace(0, text.size(), text); }

    void newRow()
    {
        cursorColumn_ = 0;
        if (cursorRow_ + 1 < paneRows) {
            ++cursorRow_;
            return;
        }
        scrolledOff_.push_back(rows_.front());
        rows_.erase(rows_.begin());
        rows_.push_back(blankRow());
    }

    std::vector<std::string> shownRows(const std::vector<std::string>& rows) const
    {
        std::vector<std::string> shown;
        for (const std::string& row : rows) {
            std::string text;
            for (const char character : row)
                text += character == '\x81' ? (utf8_ ? "ü" : "?") : std::string(1, character);
            shown.push_back(text);
        }
        return shown;
    }

    int columns_;
    bool utf8_;
    std::vector<std::string> rows_;
    std::vector<std::string> scrolledOff_;
    int cursorRow_ = 0;
    int cursorColumn_ = 0;
};

struct Files {
    Files(const std::string& first, const std::string& second)
    {
        directory.write("a.txt", first);
        directory.write("b.txt", second);
    }

    TemporaryDirectory directory;
};

// The shell's lines: only the prompt, or a full screen with the prompt on the bottom row.
std::vector<std::string> shellScreen(bool fromBottomRow)
{
    std::vector<std::string> lines;
    if (fromBottomRow) {
        for (int line = 1; line < paneRows; ++line)
            lines.push_back("earlier output " + std::to_string(line));
    }
    lines.push_back(prompt);
    return lines;
}

void expectTerminalGivenBack(TmuxPane& pane, const ExpectedScreen& expected)
{
    EXPECT_EQ(pane.cursor(), expected.cursor()) << "visible, where the console left it";
    EXPECT_EQ(pane.format("#{wrap_flag}"), "1") << "autowrap is on again";
    EXPECT_EQ(pane.modesAfter(), pane.modesBefore()) << "echo and the other modes as they were";
}

struct RunCase {
    int columns;
    bool fromBottomRow;

    friend std::ostream& operator<<(std::ostream& stream, const RunCase& run)
    {
        return stream << run.columns << " columns" << (run.fromBottomRow ? ", from the bottom row" : "");
    }
};

class TypicalRun : public ::testing::TestWithParam<RunCase> {};

TEST_P(TypicalRun, ShowsBannerPairAndEndMessageBelowThePrompt)
{
    const auto [columns, fromBottomRow] = GetParam();
    Files files("x = 1\r\ndone\r\n", "x = 2\r\ndone\r\n");
    ExpectedScreen expected(columns, true);
    for (const std::string& line : shellScreen(fromBottomRow))
        expected.shellLine(line);
    expected.statements(banner);
    expected.statements({" 1  A.TXT: x = 1", " 1  B.TXT: x = 2"});
    expected.statements(endMessage);

    TmuxPane pane(columns, paneRows);
    Launch launch(KOLLA_BINARY, {"a.txt", "b.txt"}, files.directory.path(), shellLines(shellScreen(fromBottomRow)));
    launch.standardOutput = "out.txt";
    pane.start(launch);
    ASSERT_TRUE(pane.waitUntilDone());

    EXPECT_EQ(pane.screen(), expected.shown());
    EXPECT_EQ(pane.history(), expected.shownHistory()) << "rows scrolled off go into the scroll-back";
    expectTerminalGivenBack(pane, expected);
    EXPECT_EQ(files.directory.read("out.txt"), "") << "standard output carries no screen text";
    ASSERT_TRUE(pane.programEnd());
    EXPECT_EQ(pane.programEnd()->exitCode, 0);
}

// With standard input closed the terminal is opened on descriptor 0.
TEST(StandardInputClosed, TheScreenIsDrawnAsInAnyRun)
{
    Files files("x = 1\r\ndone\r\n", "x = 2\r\ndone\r\n");
    ExpectedScreen expected(80, true);
    expected.shellLine(prompt);
    expected.statements(banner);
    expected.statements({" 1  A.TXT: x = 1", " 1  B.TXT: x = 2"});
    expected.statements(endMessage);

    TmuxPane pane(80, paneRows);
    Launch launch(KOLLA_BINARY, {"a.txt", "b.txt"}, files.directory.path(), shellLines({prompt}));
    launch.standardInputClosed = true;
    pane.start(launch);
    ASSERT_TRUE(pane.waitUntilDone());

    EXPECT_EQ(pane.screen(), expected.shown());
    expectTerminalGivenBack(pane, expected);
    EXPECT_EQ(files.directory.read("AUSGABE.TXT"), " 1  A.TXT: x = 1\r\n 1  B.TXT: x = 2\r\n");
    ASSERT_TRUE(pane.programEnd());
    EXPECT_EQ(pane.programEnd()->exitCode, 0);
}

INSTANTIATE_TEST_SUITE_P(Panes, TypicalRun,
    ::testing::Values(RunCase{80, false}, RunCase{80, true}, RunCase{40, false}, RunCase{40, true}),
    [](const ::testing::TestParamInfo<RunCase>& info) {
        return std::to_string(info.param.columns) + (info.param.fromBottomRow ? "ColumnsFromBottomRow" : "Columns");
    });

// A failing run leaves the cells it drew as it always does. The line for
// scripts goes into standard error wherever that is; on the screen's own
// terminal it stands on a row of its own below them, after a line break
// where the run left the cursor within a row (after the fatal message), and
// the cursor waits at the start of the next row.
struct FailedRunCase {
    const char* name;
    std::string secondName;
    // The fatal message with the fixed number of the place that failed;
    // empty for an error that the trap takes silently.
    std::string fatalMessage;
    int exitCode;
    std::string line;

    friend std::ostream& operator<<(std::ostream& stream, const FailedRunCase& run) { return stream << run.name; }
};

class FailedRun : public ::testing::TestWithParam<FailedRunCase> {};

TEST_P(FailedRun, TellsWhyOnStandardErrorBelowTheScreenOnTheTerminalToo)
{
    const FailedRunCase& run = GetParam();
    const std::string shell = "$ kolla a.txt " + run.secondName;
    for (const bool redirected : {false, true}) {
        SCOPED_TRACE(redirected ? "standard error into a file" : "standard error on the terminal");
        Files files("x = 1\r\n", "x = 2\r\n");
        TmuxPane pane(80, paneRows);
        Launch launch(KOLLA_BINARY, {"a.txt", run.secondName}, files.directory.path(), shellLines({shell}));
        if (redirected)
            launch.standardError = "err.txt";
        pane.start(launch);
        ASSERT_TRUE(pane.waitUntilDone());

        const std::vector<std::string> screen = pane.screen();
        ExpectedScreen expected(80, true);
        expected.shellLine(shell);
        expected.statements(banner);
        if (!run.fatalMessage.empty()) {
            // One line break, then the message.
            expected.lineBreak();
            expected.unfinishedLine(run.fatalMessage);
        }
        if (!redirected) {
            if (!run.fatalMessage.empty())
                expected.lineBreak();
            expected.statements({run.line});
        }

        EXPECT_EQ(screen, expected.shown());
        expectTerminalGivenBack(pane, expected);
        if (redirected) {
            EXPECT_EQ(files.directory.read("err.txt"), run.line + "\n");
        }
        ASSERT_TRUE(pane.programEnd());
        EXPECT_EQ(pane.programEnd()->exitCode, run.exitCode);
    }
}

INSTANTIATE_TEST_SUITE_P(Errors, FailedRun,
    ::testing::Values(FailedRunCase{"FileNotFound", "nope.txt", "", 53, "kolla: nope.txt: file not found (error 53)"},
        FailedRunCase{"FatalSerialPort", "com2:x", "Error 244 at pgm-ctr: 4", 244,
            "kolla: com2:x: serial ports are not provided (error 244)"}),
    [](const ::testing::TestParamInfo<FailedRunCase>& info) { return std::string(info.param.name); });

class LongLine : public ::testing::TestWithParam<int> {};

TEST_P(LongLine, TextThatDoesNotFitTheRestOfTheRowStartsOnTheNextRow)
{
    const int columns = GetParam();
    // After " 1  A.TXT: " the text starts in column 12; ten bytes short of a
    // whole row, it does not fit the rest.
    const std::string first(static_cast<std::size_t>(columns - 10), 'x');
    const std::string second(static_cast<std::size_t>(columns - 10), 'y');
    Files files(first + "\r\n", second + "\r\n");
    ExpectedScreen expected(columns, true);
    expected.shellLine(prompt);
    expected.statements(banner);
    expected.statements({" 1  A.TXT: ", first, " 1  B.TXT: ", second});
    expected.statements(endMessage);

    TmuxPane pane(columns, paneRows);
    pane.start(Launch(KOLLA_BINARY, {"a.txt", "b.txt"}, files.directory.path(), shellLines({prompt})));
    ASSERT_TRUE(pane.waitUntilDone());

    EXPECT_EQ(pane.screen(), expected.shown());
    expectTerminalGivenBack(pane, expected);
}

INSTANTIATE_TEST_SUITE_P(Panes, LongLine, ::testing::Values(80, 40));

// Lines that end exactly in the last column, from below the prompt down to
// the bottom row and on: the last cell of a row, the bottom-right cell
// included, is written and a line break follows, which the terminal must not
// have taken already by wrapping or scrolling by itself. At a width of 1
// every character goes into the last column.
class RowFilledToTheEdge : public ::testing::TestWithParam<int> {};

TEST_P(RowFilledToTheEdge, LeavesTheSameCellsAsLineByLineOutput)
{
    const int columns = GetParam();
    // After " 1  A.TXT: " the text starts in column 12.
    const std::size_t width = columns > 11 ? static_cast<std::size_t>(columns - 11) : 1;
    constexpr int pairs = 7;
    std::string first;
    std::string second;
    ExpectedScreen expected(columns, true);
    expected.shellLine(prompt);
    expected.statements(banner);
    for (int pair = 1; pair <= pairs; ++pair) {
        const std::string left(width, static_cast<char>('a' + pair));
        const std::string right(width, static_cast<char>('A' + pair));
        first += left + "\r\n";
        second += right + "\r\n";
        const std::string number = " " + std::to_string(pair) + "  ";
        expected.statements({number + "A.TXT: " + left, number + "B.TXT: " + right});
    }
    expected.statements(endMessage);
    Files files(first, second);

    TmuxPane pane(columns, paneRows);
    pane.start(Launch(KOLLA_BINARY, {"a.txt", "b.txt"}, files.directory.path(), shellLines({prompt})));
    ASSERT_TRUE(pane.waitUntilDone());

    EXPECT_EQ(pane.screen(), expected.shown());
    // The shell's own line wraps as a shell's does, which the expected screen
    // leaves out: at a width of 1 the scroll-back starts with it.
    if (columns > 1) {
        EXPECT_EQ(pane.history(), expected.shownHistory());
    }
    expectTerminalGivenBack(pane, expected);
}

INSTANTIATE_TEST_SUITE_P(Panes, RowFilledToTheEdge, ::testing::Values(80, 40, 1));

TEST(Banner, ShowsTheUmlautAsTheLocaleAllows)
{
    for (const bool utf8 : {true, false}) {
        SCOPED_TRACE(utf8 ? "UTF-8" : "C");
        TemporaryDirectory directory;
        ExpectedScreen expected(80, utf8);
        expected.shellLine("$ kolla");
        expected.statements(banner);

        TmuxPane pane(80, paneRows);
        Launch launch(KOLLA_BINARY, {}, directory.path(), shellLines({"$ kolla"}));
        launch.environment = {{"LC_ALL", utf8 ? "C.UTF-8" : "C"}};
        pane.start(launch);
        ASSERT_TRUE(pane.waitUntilDone());

        EXPECT_EQ(pane.screen(), expected.shown());
    }
}

// An earlier program (a progress bar cut short) left rows 1 to 24 as the
// scroll region: every row must scroll all the same, and the terminal ends
// with the whole screen as its region.
TEST(ScrollRegion, LeftByAnEarlierProgramTakesNoPartInTheRun)
{
    Files files("x = 1\r\ndone\r\n", "x = 2\r\ndone\r\n");
    ExpectedScreen expected(80, true);
    for (const std::string& line : shellScreen(true))
        expected.shellLine(line);
    expected.statements(banner);
    expected.statements({" 1  A.TXT: x = 1", " 1  B.TXT: x = 2"});
    expected.statements(endMessage);

    TmuxPane pane(80, paneRows);
    // Setting the region moves the cursor home; the shell's cursor goes back.
    pane.start(Launch(KOLLA_BINARY, {"a.txt", "b.txt"}, files.directory.path(),
        shellLines(shellScreen(true)) + "\x1b[1;24r\x1b[25;1H"));
    ASSERT_TRUE(pane.waitUntilDone());

    EXPECT_EQ(pane.screen(), expected.shown());
    EXPECT_EQ(pane.format("#{scroll_region_upper} #{scroll_region_lower}"), "0 24") << "the whole screen";
    expectTerminalGivenBack(pane, expected);
}

// Without UTF-8 every cell is one character of the locale's set; in the C
// locale each byte from 80h shows as '?', so the cells after it stay in place.
TEST(CodeSet, AsciiShowsEveryByteFrom80hAsOneQuestionMark)
{
    Files files("x = a\xe9"
                "bc \xc9\xcd\xbb box\r\n",
        "x = 2\r\n");
    ExpectedScreen expected(80, false);
    expected.shellLine(prompt);
    expected.statements(banner);
    expected.statements({" 1  A.TXT: x = a?bc ??? box", " 1  B.TXT: x = 2"});
    expected.statements(endMessage);

    TmuxPane pane(80, paneRows);
    Launch launch(KOLLA_BINARY, {"a.txt", "b.txt"}, files.directory.path(), shellLines({prompt}));
    launch.environment = {{"LC_ALL", "C"}};
    pane.start(launch);
    ASSERT_TRUE(pane.waitUntilDone());

    EXPECT_EQ(pane.screen(), expected.shown());
}

// Waits until the condition holds, for as long as a loaded machine may need;
// false if it never does.
template <typename Condition>
bool eventually(Condition condition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// A run whose first file is a FIFO: once the test's writer has met the
// program's reader, the banner is complete and the program waits for a line
// for as long as the writer stays open.
class WaitingRun : public ::testing::Test {
protected:
    // The program as the pane starts it.
    virtual Launch launch() const
    {
        return Launch(KOLLA_BINARY, {"a.txt", "b.txt"}, directory.path(), shellLines(shell()));
    }
    // The lines the shell left on the screen.
    virtual std::vector<std::string> shell() const { return {prompt}; }
    // What happens on the terminal after the shell's lines and before the
    // program starts.
    virtual void beforeTheProgram() {}

    void SetUp() override
    {
        directory.write("b.txt", "x = 2\r\n");
        const std::string fifo = (directory.path() / "a.txt").string();
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        for (const std::string& line : shell())
            expected.shellLine(line);
        pane.start(launch());
        beforeTheProgram();
        if (HasFatalFailure())
            return;
        expected.statements(banner);
        for (int attempt = 0; attempt < 2000 && writer < 0; ++attempt) {
            writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (writer < 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_GE(writer, 0) << "the program never opened its first file";
    }

    void TearDown() override { closeWriter(); }

    void closeWriter()
    {
        if (writer >= 0)
            static_cast<void>(::close(writer));
        writer = -1;
    }

    TemporaryDirectory directory;
    ExpectedScreen expected{80, true};
    TmuxPane pane{80, paneRows};
    int writer = -1;
};

TEST_F(WaitingRun, SigtermLeavesTheTerminalAsAfterANormalEnd)
{
    EXPECT_FALSE(pane.cursor().visible) << "no cursor while the program runs";
    ASSERT_EQ(::kill(pane.programPid(), SIGTERM), 0);
    ASSERT_TRUE(pane.waitUntilDone());

    ASSERT_TRUE(pane.programEnd());
    EXPECT_EQ(pane.programEnd()->signal, SIGTERM);
    EXPECT_EQ(pane.screen(), expected.shown());
    expectTerminalGivenBack(pane, expected);
}

// A run that a signal ends has no failure to tell: with standard error on
// the terminal, nothing joins the screen. Ctrl+C takes effect at the first
// item of the pair that the end of the first file makes.
class EndedBySignal : public WaitingRun, public ::testing::WithParamInterface<int> {};

TEST_P(EndedBySignal, AddsNothingBelowTheScreen)
{
    ASSERT_TRUE(eventually([&] { return !pane.cursor().visible; })) << "the run has started";
    if (GetParam() == SIGINT) {
        pane.sendKeys({"C-c"});
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        closeWriter();
    } else {
        ASSERT_EQ(::kill(pane.programPid(), GetParam()), 0);
    }
    ASSERT_TRUE(pane.waitUntilDone());

    ASSERT_TRUE(pane.programEnd());
    EXPECT_EQ(pane.programEnd()->signal, GetParam());
    EXPECT_EQ(pane.screen(), expected.shown());
    expectTerminalGivenBack(pane, expected);
}

INSTANTIATE_TEST_SUITE_P(Signals, EndedBySignal, ::testing::Values(SIGINT, SIGHUP),
    [](const ::testing::TestParamInfo<int>& info) { return std::string(::sigabbrev_np(info.param)); });

// Keys typed during the run are not shown and reach the next program as
// they would without it: Ctrl+D ends a line with the kernel's mark, which a
// program reading without line editing gets as a NUL, a key that Ctrl+V
// quoted stays that key and no signal, and reports that nobody asked for
// are keys like any other. The queue is read for the cursor's answer only:
// where the kernel refuses to let keys go back, or a finished line waits
// when the program starts, it does not ask, and starts on the bottom row
// below everything the terminal shows.
struct TypedMeanwhile {
    const char* name;
    const char* keys;
    std::string shellGets;
    bool pushBackRefused = false;
    // Typed before the program starts, while the terminal still echoes.
    const char* typedBefore = "";
    // The shell's lines fill the screen, so that the keys typed before are
    // echoed on the bottom row.
    bool fromBottomRow = false;

    friend void PrintTo(const TypedMeanwhile& typed, std::ostream* out) { *out << typed.name; }
};

class KeysTypedMeanwhile : public WaitingRun, public ::testing::WithParamInterface<TypedMeanwhile> {
protected:
    Launch launch() const override
    {
        std::vector<std::string> command{KOLLA_BINARY, "a.txt", "b.txt"};
        if (GetParam().pushBackRefused)
            command.insert(command.begin(), KOLLA_WITHOUT_PUSH_BACK);
        // The previous command ends once the test has seen the keys echoed.
        command.insert(command.begin(), {"-c", "while [ ! -e keys.typed ]; do sleep 0.01; done; exec \"$@\"", "sh"});
        return Launch("sh", command, directory.path(), shellLines(shell()));
    }

    std::vector<std::string> shell() const override { return shellScreen(GetParam().fromBottomRow); }

    void beforeTheProgram() override
    {
        ASSERT_TRUE(eventually([&] { return pane.screen() == expected.shown(); })) << "the shell's lines";
        std::string_view keys = GetParam().typedBefore;
        if (!keys.empty())
            pane.sendKeys({"-l", std::string(keys)});
        for (std::size_t end = 0; (end = keys.find('\r')) != std::string_view::npos; keys.remove_prefix(end + 1))
            expected.shellLine(std::string(keys.substr(0, end)));
        if (!keys.empty())
            expected.unfinishedLine(std::string(keys));
        // The echo shows that the keys wait in the queue.
        ASSERT_TRUE(eventually([&] { return pane.screen() == expected.shown(); })) << "the keys typed before, echoed";
        if (GetParam().pushBackRefused || std::string_view(GetParam().typedBefore).find('\r') != std::string_view::npos)
            expected.toBottomRow();
        directory.write("keys.typed", "");
    }
};

TEST_P(KeysTypedMeanwhile, AreNotShownAndReachTheShellAsTyped)
{
    if (*GetParam().keys != '\0') {
        pane.sendKeys({"-l", GetParam().keys});
        // send-keys returns before the keys reach the terminal's input queue.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    closeWriter();
    ASSERT_TRUE(pane.waitUntilDone());

    // The first file ended empty: one cycle, its line empty.
    expected.statements({" 1  A.TXT: ", " 1  B.TXT: x = 2"});
    expected.statements(endMessage);
    EXPECT_EQ(pane.screen(), expected.shown());
    EXPECT_EQ(pane.history(), expected.shownHistory()) << "nothing shown before is overwritten";
    expectTerminalGivenBack(pane, expected);
    EXPECT_EQ(directory.read("AUSGABE.TXT"), " 1  A.TXT: \r\n 1  B.TXT: x = 2\r\n");
    ASSERT_TRUE(pane.programEnd());
    EXPECT_EQ(pane.programEnd()->exitCode, 0) << "no key became a signal";
    EXPECT_EQ(pane.typedAhead(), GetParam().shellGets);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Keys, KeysTypedMeanwhile, ::testing::Values(
    TypedMeanwhile{"Plain", "typed ahead", "typed ahead"},
    TypedMeanwhile{"AmongCursorReports", "typed\x1b[7;3R ahead\x1b[5;1", "typed\x1b[7;3R ahead\x1b[5;1"},
    TypedMeanwhile{"EndOfFile", "ab\x04", {"ab\0", 3}},
    TypedMeanwhile{"QuotedInterrupt", "\x16\x03x", "\x03x"},
    TypedMeanwhile{"QuotedStop", "v\x16\x1a.", "v\x1a."},
    TypedMeanwhile{"ALineBeforeTheStart", "ls", "hello world\nls", false, "hello world\r"},
    TypedMeanwhile{"AnUnfinishedLineBeforeTheStart", "", "hel", false, "hel"},
    TypedMeanwhile{"PlainPushBackRefused", "typed ahead", "typed ahead", true},
    TypedMeanwhile{"AmongCursorReportsPushBackRefused", "typed\x1b[7;3R ahead\x1b[5;1", "typed\x1b[7;3R ahead\x1b[5;1",
        true},
    TypedMeanwhile{"EndOfFilePushBackRefused", "ab\x04", {"ab\0", 3}, true},
    TypedMeanwhile{"QuotedInterruptPushBackRefused", "\x16\x03x", "\x03x", true},
    TypedMeanwhile{"QuotedStopPushBackRefused", "v\x16\x1a.", "v\x1a.", true},
    TypedMeanwhile{"ALineBeforeTheStartPushBackRefused", "ls", "hello world\nls", true, "hello world\r"},
    TypedMeanwhile{"AnUnfinishedLineBeforeTheStartPushBackRefused", "", "hel", true, "hel"},
    // The start on the bottom row leaves the row the echo is on as it is.
    TypedMeanwhile{"AnUnfinishedLineOnTheBottomRowPushBackRefused", "", "hel", true, "hel", true}),
    [](const ::testing::TestParamInfo<TypedMeanwhile>& info) { return std::string(info.param.name); });
// clang-format on

// Drawing is gathered into few writes, yet what the run has drawn is on the
// screen whenever it waits for input.
TEST_F(WaitingRun, PairIsShownWhileTheNextLineIsAwaited)
{
    ASSERT_EQ(::write(writer, "x = 1\r\n", 7), 7);
    ExpectedScreen withPair = expected;
    withPair.statements({" 1  A.TXT: x = 1", " 1  B.TXT: x = 2"});
    EXPECT_TRUE(eventually([&] { return pane.screen() == withPair.shown(); }))
        << "the pair, before the next line comes";
    ASSERT_EQ(::write(writer, "y\r\n", 3), 3);
    closeWriter();
    ASSERT_TRUE(pane.waitUntilDone());

    withPair.statements({" 2  A.TXT: y", " 2  B.TXT: "});
    withPair.statements(endMessage);
    EXPECT_EQ(pane.screen(), withPair.shown());
    expectTerminalGivenBack(pane, withPair);
}

// Ctrl+S would stall the run's output until Ctrl+Q; during the run it does nothing.
TEST_F(WaitingRun, CtrlSDoesNotStallTheRun)
{
    ASSERT_TRUE(eventually([&] { return !pane.cursor().visible; })) << "the run has started";
    pane.sendKeys({"C-s"});
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_EQ(::write(writer, "x = 1\r\n", 7), 7);
    ExpectedScreen withPair = expected;
    withPair.statements({" 1  A.TXT: x = 1", " 1  B.TXT: x = 2"});
    EXPECT_TRUE(eventually([&] { return pane.screen() == withPair.shown(); })) << "the pair, at once";
    closeWriter();
    ASSERT_TRUE(pane.waitUntilDone());

    withPair.statements(endMessage);
    EXPECT_EQ(pane.screen(), withPair.shown());
    expectTerminalGivenBack(pane, withPair);
}

// The state letter of a process: R, S, T for stopped, ...
char processState(int pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    const std::string line((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const std::size_t nameEnd = line.rfind(')');
    return nameEnd == std::string::npos || nameEnd + 2 >= line.size() ? '?' : line[nameEnd + 2];
}

// What stty prints for the terminal with these arguments.
std::string sttyOf(const std::string& terminal, const std::string& arguments)
{
    std::string output;
    if (FILE* stty = ::popen(("stty -F " + terminal + " " + arguments + " 2>/dev/null").c_str(), "r")) {
        char buffer[512];
        for (std::size_t count; (count = std::fread(buffer, 1, sizeof buffer, stty)) > 0;)
            output.append(buffer, count);
        ::pclose(stty);
    }
    return output;
}

// Ctrl+Z needs job control: a parent in the same session that puts the
// program into a process group of its own in the foreground, as a shell
// does (a process group without one, like the pane's, is not stopped by
// SIGTSTP at all). The parent waits without watching for stops, so the
// terminal stays with the program while it is stopped, and writes the
// program's process id into kolla.pid.
class StoppedRun : public WaitingRun {
protected:
    Launch launch() const override { return jobControlLaunch("a.txt"); }

    Launch jobControlLaunch(const std::string& firstFile) const
    {
        return e2e::jobControlLaunch(KOLLA_BINARY, {firstFile, "b.txt"}, directory.path(), shellLines({prompt}));
    }

    int programPid()
    {
        std::optional<std::string> pid;
        EXPECT_TRUE(eventually([&] { return (pid = directory.read("kolla.pid")).has_value(); }));
        return pid ? std::stoi(*pid) : -1;
    }
};

TEST_F(StoppedRun, CtrlZGivesTheTerminalBackUntilTheRunContinuesAndFinishes)
{
    const int program = programPid();
    ASSERT_GT(program, 0);
    const std::string terminal = pane.format("#{pane_tty}");
    ASSERT_TRUE(eventually([&] { return !pane.cursor().visible; })) << "the run hides the cursor";

    ASSERT_EQ(::kill(program, SIGTSTP), 0);
    ASSERT_TRUE(eventually([&] { return processState(program) == 'T'; })) << "stopped";
    EXPECT_TRUE(eventually([&] { return pane.cursor() == expected.cursor(); }))
        << "visible, where the console left it: " << pane.cursor();
    EXPECT_EQ(pane.format("#{wrap_flag}"), "1") << "autowrap is on while stopped";
    EXPECT_EQ(sttyOf(terminal, "-g"), pane.modesBefore()) << "echo and the other modes as the shell had them";

    // The shell reports the stop and takes a command; the screen has to be
    // put right when the run goes on.
    {
        std::ofstream shell(terminal);
        shell << "\n[1]+  Stopped                 kolla a.txt b.txt\n$ fg\nkolla a.txt b.txt\n" << std::flush;
    }
    ASSERT_EQ(::kill(program, SIGCONT), 0);
    EXPECT_TRUE(eventually([&] { return !pane.cursor().visible; })) << "cursor hidden again";
    EXPECT_NE(sttyOf(terminal, "-a").find(" -echo "), std::string::npos) << "echo off again";

    ASSERT_EQ(::write(writer, "x = 1\r\n", 7), 7);
    closeWriter();
    ASSERT_TRUE(pane.waitUntilDone());

    expected.statements({" 1  A.TXT: x = 1", " 1  B.TXT: x = 2"});
    expected.statements(endMessage);
    EXPECT_EQ(pane.screen(), expected.shown()) << "as after a run that never stopped";
    expectTerminalGivenBack(pane, expected);
    ASSERT_TRUE(pane.programEnd());
    EXPECT_EQ(pane.programEnd()->exitCode, 0);
}

// The terminal itself as the first file, read in raw mode: Enter gives CR,
// which ends a line. After Ctrl+Z and a continue the raw mode is back, and
// every end gives the modes back as the shell had them.
class TerminalAsInput : public StoppedRun {
protected:
    Launch launch() const override { return jobControlLaunch("tty.txt"); }
    void SetUp() override
    {
        std::filesystem::create_symlink("/dev/tty", directory.path() / "tty.txt");
        directory.write("b.txt", "x = 2\r\n");
        expected.shellLine(prompt);
        expected.statements(banner);
        pane.start(launch());
    }
};

TEST_F(TerminalAsInput, IsRawAgainAfterCtrlZAndContinue)
{
    const int program = programPid();
    ASSERT_GT(program, 0);
    const std::string terminal = pane.format("#{pane_tty}");
    const auto raw = [&] {
        const std::string modes = sttyOf(terminal, "-a");
        return modes.find(" -icanon ") != std::string::npos && modes.find(" -icrnl ") != std::string::npos;
    };
    ASSERT_TRUE(eventually(raw)) << "raw once the first file is open";

    ASSERT_EQ(::kill(program, SIGTSTP), 0);
    ASSERT_TRUE(eventually([&] { return processState(program) == 'T'; })) << "stopped";
    EXPECT_EQ(sttyOf(terminal, "-g"), pane.modesBefore()) << "the shell's modes while stopped";
    ASSERT_EQ(::kill(program, SIGCONT), 0);
    EXPECT_TRUE(eventually([&] { return !pane.cursor().visible && raw(); })) << sttyOf(terminal, "-a");

    pane.sendKeys({"-l", "x = 1"});
    pane.sendKeys({"Enter"});
    ExpectedScreen withPair = expected;
    withPair.statements({" 1  TTY.TXT: x = 1", " 1  B.TXT  : x = 2"});
    EXPECT_TRUE(eventually([&] { return pane.screen() == withPair.shown(); })) << "Enter ended the line";

    ASSERT_EQ(::kill(program, SIGTERM), 0);
    ASSERT_TRUE(pane.waitUntilDone());
    EXPECT_EQ(pane.modesAfter(), pane.modesBefore());
}

}  // namespace
}  // namespace kolla::e2e
