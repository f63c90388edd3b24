// The desktop terminals users have, each beside tmux on the same run: VTE
// (GNOME Terminal, Xfce Terminal, Tilix) and kitty must end with the cells,
// the cursor, the report, the exit and the keys left over that tmux ends
// with. Alacritty cannot give its cells back; it must end the same way
// otherwise, its cursor where tmux's is by its answer to a cursor report.
//
// After a resize these terminals reflow what they hold, where tmux cuts it.
// The rows on the screen are compared all the same: kolla clears the window
// after a resize and draws its screen anew at the new size, so every row
// shown at the end is kolla's own drawing, and the resized cases write more
// rows afterwards than the new window has. The rows scrolled off, which
// each terminal keeps in its own way, are not compared.

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <ostream>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "e2e/terminal_window.h"
#include "e2e/tmux_harness.h"
#include "support/file_bytes.h"

namespace kolla::e2e {
namespace {

using namespace std::chrono_literals;

const std::string bannerLastLine = "Ausgabe am Bildschirm und in der Datei AUSGABE.TXT";

std::string trimmed(std::string row)
{
    row.erase(row.find_last_not_of(' ') + 1);
    return row;
}

// How a run ended in one terminal, read once every byte has been parsed.
struct Outcome {
    std::vector<std::string> cells;  // empty where the terminal cannot give them
    int cursorX = -1;
    int cursorY = -1;
    std::optional<bool> cursorVisible;
    std::optional<ProgramEnd> end;
    std::optional<std::string> report;
    std::string typedAhead;
    std::string modesBefore;
    std::string modesAfter;
    // What the terminal's side logged, for a failure's message.
    std::string log;
};

// The two kinds of terminal behind one face, so that a case drives both alike.
class Terminal {
public:
    virtual ~Terminal() = default;
    virtual void start(const Launch& launch) = 0;
    virtual bool waitUntilDone() = 0;
    virtual int programPid() = 0;
    // The rows, trimmed; empty where the terminal cannot give them.
    virtual std::vector<std::string> rows() = 0;
    virtual void resize(int columns, int rows) = 0;
    virtual void type(const std::string& bytes) = 0;
    virtual Outcome outcome() = 0;
};

class InTmux : public Terminal {
public:
    InTmux(int columns, int rows) : pane_(columns, rows) {}
    void start(const Launch& launch) override { pane_.start(launch); }
    bool waitUntilDone() override { return pane_.waitUntilDone(); }
    int programPid() override { return pane_.programPid(); }
    std::vector<std::string> rows() override
    {
        std::vector<std::string> rows;
        for (const std::string& row : pane_.screen())
            rows.push_back(trimmed(row));
        return rows;
    }
    void resize(int columns, int rows) override { pane_.resize(columns, rows); }
    void type(const std::string& bytes) override
    {
        pane_.sendKeys(bytes == "\x03" ? std::vector<std::string>{"C-c"} : std::vector<std::string>{"-l", bytes});
    }
    Outcome outcome() override
    {
        Outcome outcome;
        outcome.cells = pane_.screen();
        const PaneCursor cursor = pane_.cursor();
        outcome.cursorX = cursor.x;
        outcome.cursorY = cursor.y;
        outcome.cursorVisible = cursor.visible;
        outcome.end = pane_.programEnd();
        outcome.typedAhead = pane_.typedAhead();
        outcome.modesBefore = pane_.modesBefore();
        outcome.modesAfter = pane_.modesAfter();
        return outcome;
    }

private:
    TmuxPane pane_;
};

class InWindow : public Terminal {
public:
    InWindow(WindowKind kind, int columns, int rows) : window_(kind, columns, rows), size_(rows, columns) {}
    void start(const Launch& launch) override
    {
        window_.start(launch);
        const std::string wanted = std::to_string(size_.first) + " " + std::to_string(size_.second);
        if (window_.sizeAtStart() != wanted)
            throw std::runtime_error("the window is " + window_.sizeAtStart() + ", not " + wanted);
    }
    bool waitUntilDone() override { return window_.waitUntilDone(); }
    int programPid() override { return window_.programPid(); }
    std::vector<std::string> rows() override
    {
        std::vector<std::string> rows;
        if (const std::optional<WindowScreen> screen = window_.screen()) {
            for (const std::string& row : screen->cells)
                rows.push_back(trimmed(row));
        }
        return rows;
    }
    void resize(int columns, int rows) override { window_.resize(columns, rows); }
    void type(const std::string& bytes) override { window_.type(bytes); }
    Outcome outcome() override
    {
        Outcome outcome;
        const TerminalAnswers answers = window_.answers();
        outcome.cursorX = answers.x;
        outcome.cursorY = answers.y;
        outcome.cursorVisible = answers.cursorVisible;
        if (const std::optional<WindowScreen> screen = window_.screen()) {
            outcome.cells = screen->cells;
            // The window's own cursor must be where it reported it.
            if (screen->cursor.x != answers.x || screen->cursor.y != answers.y)
                outcome.cursorX = outcome.cursorY = -2;
        }
        outcome.log = window_.log();
        outcome.end = window_.programEnd();
        outcome.typedAhead = window_.typedAhead();
        outcome.modesBefore = window_.modesBefore();
        outcome.modesAfter = window_.modesAfter();
        return outcome;
    }

private:
    TerminalWindow window_;
    std::pair<int, int> size_;
};

// One run: its directory and files, the first file a FIFO where the case
// feeds it, and the terminal it is shown on.
class Run {
public:
    Run(Terminal& terminal, const std::filesystem::path& directory) : terminal(terminal), directory(directory) {}
    ~Run() { close(); }
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;

    void openFeed(const std::filesystem::path& fifo)
    {
        for (int attempt = 0; attempt < 4000 && writer_ < 0; ++attempt) {
            writer_ = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (writer_ < 0)
                std::this_thread::sleep_for(5ms);
        }
        if (writer_ < 0)
            throw std::runtime_error("the program never opened its first file");
    }
    void feed(const std::string& bytes)
    {
        if (::write(writer_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
            throw std::runtime_error("cannot feed the first file");
    }
    void close()
    {
        if (writer_ >= 0)
            ::close(writer_);
        writer_ = -1;
    }
    // Waits until a row shows exactly this text (blanks at its end aside).
    void waitForRow(const std::string& text)
    {
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        for (;;) {
            const std::vector<std::string> rows = terminal.rows();
            if (rows.empty()) {
                waitForReportLine(text, deadline);
                return;
            }
            for (const std::string& row : rows) {
                if (row == text)
                    return;
            }
            if (std::chrono::steady_clock::now() > deadline)
                throw std::runtime_error("no row shows \"" + text + "\"");
            std::this_thread::sleep_for(20ms);
        }
    }

    Terminal& terminal;
    std::filesystem::path directory;

private:
    // Where the cells cannot be read: the pair is in the report, and the run
    // has had time to draw it and to wait for the next.
    void waitForReportLine(const std::string& text, std::chrono::steady_clock::time_point deadline)
    {
        const std::filesystem::path report = directory / "AUSGABE.TXT";
        while (testing::fileBytes(report).find(text + "\r\n") == std::string::npos) {
            if (std::chrono::steady_clock::now() > deadline)
                throw std::runtime_error("the report never held \"" + text + "\"");
            std::this_thread::sleep_for(20ms);
        }
        std::this_thread::sleep_for(500ms);
    }

    int writer_ = -1;
};

std::string pairLine(const char* file, int number, const std::string& text)
{
    return " " + std::to_string(number) + "  " + file + ": " + text;
}

std::string numbered(const char* lead, int from, int to)
{
    std::string text;
    for (int line = from; line <= to; ++line)
        text += lead + std::to_string(line) + " long enough to be cut in a narrow window ......\r\n";
    return text;
}

// Lines of 0 to 100 bytes: printable ASCII, umlauts and other code page 437
// characters, and the control bytes that move the cursor or clear the screen
// (not the line ends, not byte 26, which ends a text file, and not the
// beep, whose tones are waited for).
std::string randomLines(unsigned seed, int count)
{
    std::mt19937 random(seed);
    const std::string umlauts = "\x81\x84\x94\x8e\x99\x9a\xe1";
    std::string text;
    for (int line = 0; line < count; ++line) {
        const int length = static_cast<int>(random() % 101);
        for (int index = 0; index < length; ++index) {
            const unsigned kind = random() % 20;
            unsigned char byte = 0;
            if (kind == 0) {
                do
                    byte = static_cast<unsigned char>(random() % 32);
                while (byte == 7 || byte == 10 || byte == 13 || byte == 26);
            } else if (kind <= 3) {
                byte = static_cast<unsigned char>(umlauts[random() % umlauts.size()]);
            } else if (kind == 4) {
                byte = static_cast<unsigned char>(127 + random() % 129);
            } else {
                byte = static_cast<unsigned char>(' ' + random() % 95);
            }
            text.push_back(static_cast<char>(byte));
        }
        text += "\r\n";
    }
    return text;
}

struct WindowCase {
    const char* name;
    const char* firstName;
    const char* secondName;
    // The first file's bytes; a FIFO that the case feeds where empty.
    std::string first;
    std::string second;
    void (*drive)(Run&);
    // The end every terminal must see: an exit status, or a signal.
    bool exits;
    int status;
    // Empty rows between the last text and the cursor: after the end
    // message, and after the banner where nothing followed it; -1 where the
    // lines themselves move the cursor up, so that text may stay below it.
    int emptyRowsAbove;
    // What the next program reads of the keys typed during the run.
    const char* typedAhead = "";
};

void runsToItsEnd(Run&) {}

template <int columns, int rows>
void resizedDuringTheRun(Run& run)
{
    run.feed(numbered("first ", 1, 20));
    run.waitForRow(pairLine("B.TXT", 20, "second 20 long enough to be cut in a narrow window ......"));
    run.terminal.resize(columns, rows);
    run.feed(numbered("first ", 21, 40));
    run.close();
}

void endedByCtrlC(Run& run)
{
    run.waitForRow(bannerLastLine);
    run.terminal.type("\x03");
    std::this_thread::sleep_for(300ms);
    run.feed("x = 1\r\nsame\r\n");
    run.close();
}

void endedBySigterm(Run& run)
{
    run.feed(numbered("first ", 1, 15));
    run.waitForRow(pairLine("B.TXT", 15, "second 15 long enough to be cut in a narrow window ......"));
    if (::kill(run.terminal.programPid(), SIGTERM) != 0)
        throw std::runtime_error("cannot send SIGTERM");
}

// The line of tones is cut short: its first 32 are queued at once, and the
// run waits for a place for the next, its line drawn so far.
void endedBySigtermWithinALine(Run& run)
{
    run.feed(numbered("first ", 1, 15) + "bells" + std::string(50, '\a') + "\r\n");
    run.waitForRow(pairLine("A.TXT", 16, "bells"));
    std::this_thread::sleep_for(300ms);
    if (::kill(run.terminal.programPid(), SIGTERM) != 0)
        throw std::runtime_error("cannot send SIGTERM");
}

void keysTypedAhead(Run& run)
{
    run.waitForRow(bannerLastLine);
    run.terminal.type("typed ahead");
    // The keys reach the terminal's input queue after the request returns.
    std::this_thread::sleep_for(300ms);
    run.feed("x = 1\r\n");
    run.close();
}

Outcome runOn(Terminal& terminal, const WindowCase& run)
{
    TemporaryDirectory directory;
    directory.write(run.secondName, run.second);
    const std::filesystem::path first = directory.path() / run.firstName;
    if (run.first.empty()) {
        if (::mkfifo(first.c_str(), 0600) != 0)
            throw std::runtime_error("cannot make the FIFO");
    } else {
        directory.write(run.firstName, run.first);
    }
    const std::string prompt = std::string("$ kolla ") + run.firstName + " " + run.secondName;
    terminal.start(Launch(KOLLA_BINARY, {run.firstName, run.secondName}, directory.path(), shellLines({prompt})));
    {
        Run driven(terminal, directory.path());
        if (run.first.empty())
            driven.openFeed(first);
        run.drive(driven);
    }
    if (!terminal.waitUntilDone())
        throw std::runtime_error("the run did not end");
    Outcome outcome = terminal.outcome();
    outcome.report = directory.read("AUSGABE.TXT");
    return outcome;
}

// clang-format off
const std::vector<WindowCase> windowCases{
    {"TheExample", "alt.txt", "neu.txt", testing::fileBytes(std::filesystem::path(KOLLA_EXAMPLES) / "alt.txt"),
        testing::fileBytes(std::filesystem::path(KOLLA_EXAMPLES) / "neu.txt"), runsToItsEnd, true, 0, 1},
    {"RandomLines", "a.txt", "b.txt", randomLines(1, 3000), randomLines(2, 3000), runsToItsEnd, true, 0, -1},
    {"ShrunkDuringTheRun", "a.txt", "b.txt", "", numbered("second ", 1, 40), resizedDuringTheRun<60, 15>, true, 0, 1},
    {"GrownDuringTheRun", "a.txt", "b.txt", "", numbered("second ", 1, 40), resizedDuringTheRun<100, 35>, true, 0, 1},
    {"CtrlC", "a.txt", "b.txt", "", "x = 2\r\nsame\r\n", endedByCtrlC, false, SIGINT, 1},
    {"Sigterm", "a.txt", "b.txt", "", numbered("second ", 1, 40), endedBySigterm, false, SIGTERM, 0},
    {"SigtermWithinALine", "a.txt", "b.txt", "", numbered("second ", 1, 40), endedBySigtermWithinALine, false, SIGTERM, 0},
    {"KeysTypedAhead", "a.txt", "b.txt", "", "x = 2\r\n", keysTypedAhead, true, 0, 1, "typed ahead"},
};
// clang-format on

// What every terminal must show whatever it is: the end the case expects,
// the terminal's modes given back, the keys typed ahead, and the cursor
// shown in column 1 below the text, with nothing on its row or below.
void expectTheCasesEnd(const WindowCase& run, const Outcome& outcome, const char* terminal)
{
    ASSERT_TRUE(outcome.end.has_value()) << terminal;
    EXPECT_EQ(outcome.end->exited, run.exits) << terminal << ": " << *outcome.end;
    EXPECT_EQ(run.exits ? outcome.end->exitCode : outcome.end->signal, run.status) << terminal << ": " << *outcome.end;
    EXPECT_NE(outcome.modesBefore, "") << terminal;
    EXPECT_EQ(outcome.modesAfter, outcome.modesBefore) << terminal << ": the terminal's modes as they were";
    EXPECT_EQ(outcome.typedAhead, run.typedAhead) << terminal;
    EXPECT_EQ(outcome.cursorX, 0) << terminal << ": the next prompt starts a row";
    if (outcome.cursorVisible) {
        EXPECT_TRUE(*outcome.cursorVisible) << terminal << ": the cursor shows again";
    }
    if (outcome.cells.empty() || run.emptyRowsAbove < 0)
        return;
    ASSERT_GE(outcome.cursorY, 1) << terminal;
    ASSERT_LT(outcome.cursorY, static_cast<int>(outcome.cells.size())) << terminal;
    const auto row = [&](int number) { return trimmed(outcome.cells[static_cast<std::size_t>(number)]); };
    const int text = outcome.cursorY - 1 - run.emptyRowsAbove;
    ASSERT_GE(text, 0) << terminal;
    EXPECT_NE(row(text), "") << terminal << ": the last text, " << run.emptyRowsAbove << " empty rows above the cursor";
    for (int empty = text + 1; empty < outcome.cursorY; ++empty)
        EXPECT_EQ(row(empty), "") << terminal << ": row " << empty + 1 << " holds nothing";
    for (int below = outcome.cursorY; below < static_cast<int>(outcome.cells.size()); ++below)
        EXPECT_EQ(row(below), "") << terminal << ": row " << below + 1 << " holds nothing";
}

struct Pairing {
    WindowKind kind;
    WindowCase run;
};

void PrintTo(const Pairing& pairing, std::ostream* stream)
{
    *stream << windowName(pairing.kind) << "/" << pairing.run.name;
}

class BesideTmux : public ::testing::TestWithParam<Pairing> {};

TEST_P(BesideTmux, EndsAsInTmux)
{
    const Pairing& pairing = GetParam();
    if (const std::optional<std::string> missing = windowMissing(pairing.kind))
        GTEST_SKIP() << windowName(pairing.kind) << " cannot run here: " << *missing;
    InTmux tmux(80, 25);
    const Outcome expected = runOn(tmux, pairing.run);
    expectTheCasesEnd(pairing.run, expected, "tmux");
    if (pairing.run.exits && pairing.run.emptyRowsAbove >= 0) {
        ASSERT_EQ(trimmed(expected.cells.at(static_cast<std::size_t>(expected.cursorY) - 2)), "Ende des Kollatiers!");
    }

    InWindow window(pairing.kind, 80, 25);
    const Outcome shown = runOn(window, pairing.run);
    SCOPED_TRACE(shown.log);
    expectTheCasesEnd(pairing.run, shown, windowName(pairing.kind));
    if (pairing.kind != WindowKind::alacritty) {
        EXPECT_EQ(shown.cells, expected.cells);
    }
    EXPECT_EQ(shown.cursorX, expected.cursorX);
    EXPECT_EQ(shown.cursorY, expected.cursorY);
    if (shown.cursorVisible) {
        EXPECT_EQ(shown.cursorVisible, expected.cursorVisible);
    }
    EXPECT_EQ(shown.report, expected.report);
    EXPECT_EQ(shown.typedAhead, expected.typedAhead);
}

std::vector<Pairing> pairings()
{
    std::vector<Pairing> all;
    for (const WindowKind kind : {WindowKind::vte, WindowKind::kitty}) {
        for (const WindowCase& run : windowCases)
            all.push_back({kind, run});
    }
    // Alacritty's cells cannot be read and it takes no keys from here: the
    // cases that wait for a pair wait for it in the report instead, those
    // that type or resize are left out.
    for (const WindowCase& run : windowCases) {
        if (run.drive == runsToItsEnd || run.drive == endedBySigterm)
            all.push_back({WindowKind::alacritty, run});
    }
    return all;
}

INSTANTIATE_TEST_SUITE_P(Desktop, BesideTmux, ::testing::ValuesIn(pairings()),
    [](const ::testing::TestParamInfo<Pairing>& info) {
        return std::string(windowName(info.param.kind)) + "_" + info.param.run.name;
    });

}  // namespace
}  // namespace kolla::e2e
