// Signals on the real binary in a terminal: Ctrl+C is the break request and
// ends the run at its next screen item; a second Ctrl+C, SIGTERM, SIGHUP and
// SIGQUIT end it at once; SIGWINCH changes nothing. None of them writes on
// standard error, and however the run ends, the terminal is given back as it
// was found.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "e2e/tmux_harness.h"

namespace kolla::e2e {
namespace {

using namespace std::chrono_literals;

const std::string prompt = "$ kolla a.txt b.txt";
const std::string bannerLastLine = "Ausgabe am Bildschirm und in der Datei AUSGABE.TXT";

std::string trimmed(std::string row)
{
    row.erase(row.find_last_not_of(' ') + 1);
    return row;
}

// A run whose first file is a FIFO fed by the test: the program shows its
// banner and then waits for the first block of that file.
class SignalledRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        directory.write("b.txt", "x = 2\r\nsame\r\n");
        fifo = (directory.path() / "a.txt").string();
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        // Standard error is not the terminal, so that a line for scripts,
        // which no signal may cause, would show.
        Launch launch(KOLLA_BINARY, {"a.txt", "b.txt"}, directory.path(), prelude());
        launch.standardError = "err.txt";
        pane.start(launch);
        for (int attempt = 0; attempt < 2000 && writer < 0; ++attempt) {
            writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (writer < 0)
                std::this_thread::sleep_for(5ms);
        }
        ASSERT_GE(writer, 0) << "the program never opened its first file";
        // Opening the FIFO reads its first block, so the program now waits
        // there, after its banner and before the report file is touched.
        for (int attempt = 0; attempt < 400 && !bannerShown(); ++attempt)
            std::this_thread::sleep_for(5ms);
        ASSERT_TRUE(bannerShown()) << ::testing::PrintToString(rows());
    }

    // What the terminal shows before the program starts.
    virtual std::string prelude() const { return shellLines({prompt}); }
    virtual bool bannerShown() { return !rows().empty() && rows().back() == bannerLastLine; }

    void TearDown() override { closeWriter(); }

    void feed(const std::string& bytes)
    {
        ASSERT_EQ(::write(writer, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }

    void closeWriter()
    {
        if (writer >= 0)
            static_cast<void>(::close(writer));
        writer = -1;
    }

    bool stillRunning() const { return !pane.programEnd().has_value(); }

    std::vector<std::string> rows()
    {
        std::vector<std::string> shown;
        for (const std::string& row : pane.screen())
            shown.push_back(trimmed(row));
        while (!shown.empty() && shown.back().empty())
            shown.pop_back();
        return shown;
    }

    void expectTerminalGivenBack()
    {
        EXPECT_TRUE(pane.cursor().visible);
        EXPECT_EQ(pane.cursor().x, 0) << "the console's cursor stands in column 1 after a statement";
        EXPECT_EQ(pane.format("#{wrap_flag}"), "1") << "autowrap is on again";
        EXPECT_EQ(pane.modesAfter(), pane.modesBefore()) << "echo and the other modes as they were";
    }

    void expectDiedBy(int signal)
    {
        ASSERT_TRUE(pane.programEnd().has_value());
        EXPECT_FALSE(pane.programEnd()->exited);
        EXPECT_EQ(pane.programEnd()->signal, signal);
        EXPECT_EQ(directory.read("err.txt"), "") << "nothing on standard error";
    }

    // Once the line of tones is shown: the run still waits for them when
    // SIGTERM comes, and dies by it.
    void terminateWhileTheTonesSound()
    {
        std::this_thread::sleep_for(300ms);
        ASSERT_TRUE(stillRunning());
        ASSERT_EQ(::kill(pane.programPid(), SIGTERM), 0);
        ASSERT_TRUE(pane.waitUntilDone());
        expectDiedBy(SIGTERM);
    }

    TemporaryDirectory directory;
    std::string fifo;
    TmuxPane pane{80, 25};
    int writer = -1;
};

TEST_F(SignalledRun, CtrlCEndsTheRunAtItsNextScreenItem)
{
    pane.sendKeys({"-l", "typed"});
    pane.sendKeys({"C-c"});
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(stillRunning()) << "waiting for input prints nothing, so nothing tests the request yet";

    // The first pair differs: its first item meets the request.
    feed("x = 1\r\nsame\r\n");
    closeWriter();
    ASSERT_TRUE(pane.waitUntilDone());

    expectDiedBy(SIGINT);
    const std::vector<std::string> shown = rows();
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back(), bannerLastLine) << "the pair is not shown";
    EXPECT_EQ(directory.read("AUSGABE.TXT"), "") << "nor written into the report, which the run had emptied";
    EXPECT_EQ(pane.typedAhead(), "") << "keys typed ahead are discarded with the request";
    expectTerminalGivenBack();
}

TEST_F(SignalledRun, SecondCtrlCWhileTheFirstIsPendingEndsAtOnce)
{
    pane.sendKeys({"C-c"});
    std::this_thread::sleep_for(200ms);
    pane.sendKeys({"C-c"});
    ASSERT_TRUE(pane.waitUntilDone());

    expectDiedBy(SIGINT);
    EXPECT_EQ(rows().back(), bannerLastLine);
    EXPECT_FALSE(directory.read("AUSGABE.TXT").has_value());
    expectTerminalGivenBack();
}

// 200 tones take 50 s: the first 32 are queued at once, each further one
// waits for a place. Ctrl+C ends the waiting, and the run ends at its next
// item as after any other Ctrl+C.
TEST_F(SignalledRun, CtrlCDuringALineOfBeepsEndsWithoutWaitingForThem)
{
    const std::string beeps(200, '\a');
    feed(beeps + "\r\nsame\r\n");
    closeWriter();
    for (int attempt = 0; attempt < 400 && rows().back() != " 1  A.TXT:"; ++attempt)
        std::this_thread::sleep_for(5ms);
    ASSERT_EQ(rows().back(), " 1  A.TXT:") << "what was drawn is shown before the wait for a place";
    std::this_thread::sleep_for(300ms);
    ASSERT_TRUE(stillRunning()) << "the tones are being waited for";

    pane.sendKeys({"C-c"});
    ASSERT_TRUE(pane.waitUntilDone(10s)) << "well before the 50 s that the tones take";

    expectDiedBy(SIGINT);
    EXPECT_EQ(rows().back(), " 1  A.TXT:") << "the next item meets the request";
    const std::string wholeReport = " 1  A.TXT: " + beeps + "\r\n 1  B.TXT: x = 2\r\n";
    EXPECT_TRUE(wholeReport.starts_with(directory.read("AUSGABE.TXT").value_or("none")));
    expectTerminalGivenBack();
}

class SignalledRunEndingAtOnce : public SignalledRun, public ::testing::WithParamInterface<int> {};

TEST_P(SignalledRunEndingAtOnce, EndsWithTheTerminalGivenBack)
{
    ASSERT_EQ(::kill(pane.programPid(), GetParam()), 0);
    ASSERT_TRUE(pane.waitUntilDone());

    expectDiedBy(GetParam());
    EXPECT_EQ(rows().back(), bannerLastLine);
    expectTerminalGivenBack();
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalledRunEndingAtOnce, ::testing::Values(SIGHUP, SIGTERM, SIGQUIT),
    [](const ::testing::TestParamInfo<int>& info) { return std::string(::sigabbrev_np(info.param)); });

// SIGTERM while a line of tones is being waited for, with the screen as it
// was at the start and after it has scrolled: whatever the terminal was sent
// of the line, the cursor stands in column 1 of a row below all of the text,
// so the next prompt overwrites nothing.
struct TonesCase {
    const char* name;
    // Differing lines before the line of tones.
    int linesBefore;

    friend std::ostream& operator<<(std::ostream& stream, const TonesCase& tones) { return stream << tones.name; }
};

class SignalDuringTones : public SignalledRun, public ::testing::WithParamInterface<TonesCase> {};

TEST_P(SignalDuringTones, LeavesTheCursorBelowEverythingShown)
{
    std::string lines;
    for (int line = 1; line <= GetParam().linesBefore; ++line)
        lines += "line " + std::to_string(line) + "\r\n";
    feed(lines + "bells" + std::string(50, '\a') + "\r\nsame\r\n");
    closeWriter();
    const std::string shownLine = " " + std::to_string(GetParam().linesBefore + 1) + "  A.TXT: bells";
    for (int attempt = 0; attempt < 400 && rows().back() != shownLine; ++attempt)
        std::this_thread::sleep_for(5ms);
    ASSERT_EQ(rows().back(), shownLine) << "the tones are being waited for";
    ASSERT_NO_FATAL_FAILURE(terminateWhileTheTonesSound());
    const std::vector<std::string> screen = pane.screen();
    const PaneCursor cursor = pane.cursor();
    EXPECT_TRUE(cursor.visible);
    EXPECT_EQ(cursor.x, 0) << "the next prompt starts a row";
    ASSERT_GE(cursor.y, 1);
    ASSERT_LT(cursor.y, static_cast<int>(screen.size()));
    EXPECT_EQ(trimmed(screen[static_cast<std::size_t>(cursor.y - 1)]), shownLine) << "right below the line";
    for (std::size_t row = static_cast<std::size_t>(cursor.y); row < screen.size(); ++row)
        EXPECT_EQ(trimmed(screen[row]), "") << "row " << row + 1 << " holds nothing";
    EXPECT_EQ(pane.format("#{wrap_flag}"), "1");
    EXPECT_EQ(pane.modesAfter(), pane.modesBefore());
}

INSTANTIATE_TEST_SUITE_P(Screens, SignalDuringTones,
    ::testing::Values(TonesCase{"AsFound", 0}, TonesCase{"AfterAScroll", 14}),
    [](const ::testing::TestParamInfo<TonesCase>& info) { return std::string(info.param.name); });

// Old text below the prompt, as a shell leaves it after moving the cursor up
// (a `clear` of the top rows, a full-screen program that left its last
// screen): SIGTERM while a line of tones is waited for leaves the cursor in
// column 1 of a row below all the text the terminal shows, the old text
// included, so that the next prompt stands on a row of its own.
class SignalledRunAboveOldText : public SignalledRun {
protected:
    static constexpr int promptRow = 3;

    std::string prelude() const override
    {
        std::string text;
        for (int row = 1; row <= 25; ++row)
            text += "old text on row " + std::to_string(row) + (row < 25 ? "\r\n" : "");
        return text + "\x1b[" + std::to_string(promptRow) + ";1H\x1b[2K" + shellLines({prompt});
    }

    bool bannerShown() override
    {
        for (const std::string& row : rows())
            if (row == bannerLastLine)
                return true;
        return false;
    }
};

TEST_F(SignalledRunAboveOldText, SigtermDuringTonesLeavesTheCursorBelowAllText)
{
    ASSERT_EQ(trimmed(pane.screen()[promptRow - 1]), prompt);
    feed("bells" + std::string(50, '\a') + "\r\nsame\r\n");
    closeWriter();
    // Drawn over old text, which the run does not clear: what is left of
    // a row's old text may follow.
    const std::string shownLine = " 1  A.TXT: bells";
    const auto lineShown = [&] {
        for (const std::string& row : rows())
            if (row.starts_with(shownLine))
                return true;
        return false;
    };
    for (int attempt = 0; attempt < 400 && !lineShown(); ++attempt)
        std::this_thread::sleep_for(5ms);
    ASSERT_TRUE(lineShown()) << "the tones are being waited for: " << ::testing::PrintToString(rows());
    ASSERT_NO_FATAL_FAILURE(terminateWhileTheTonesSound());
    const std::vector<std::string> screen = pane.screen();
    const PaneCursor cursor = pane.cursor();
    EXPECT_TRUE(cursor.visible);
    EXPECT_EQ(cursor.x, 0) << "the next prompt starts a row";
    ASSERT_GE(cursor.y, 0);
    ASSERT_LT(cursor.y, static_cast<int>(screen.size()));
    std::vector<std::string> textFromTheCursorDown;
    for (std::size_t row = static_cast<std::size_t>(cursor.y); row < screen.size(); ++row)
        if (!trimmed(screen[row]).empty())
            textFromTheCursorDown.push_back("row " + std::to_string(row + 1) + ": " + trimmed(screen[row]));
    EXPECT_EQ(textFromTheCursorDown, std::vector<std::string>{}) << "the cursor is on row " << cursor.y + 1;
    EXPECT_EQ(pane.modesAfter(), pane.modesBefore());
}

TEST_F(SignalledRun, WindowSizeChangeIsIgnored)
{
    ASSERT_EQ(::kill(pane.programPid(), SIGWINCH), 0);
    std::this_thread::sleep_for(100ms);
    EXPECT_TRUE(stillRunning());
    feed("x = 1\r\nsame\r\n");
    closeWriter();
    ASSERT_TRUE(pane.waitUntilDone());

    ASSERT_TRUE(pane.programEnd().has_value());
    EXPECT_TRUE(pane.programEnd()->exited);
    EXPECT_EQ(pane.programEnd()->exitCode, 0);
    const std::vector<std::string> shown = rows();
    ASSERT_GE(shown.size(), 4U);
    EXPECT_EQ(shown[shown.size() - 4], " 1  A.TXT: x = 1");
    EXPECT_EQ(shown[shown.size() - 3], " 1  B.TXT: x = 2");
    EXPECT_EQ(shown.back(), "Ende des Kollatiers!");
    EXPECT_EQ(directory.read("AUSGABE.TXT"), " 1  A.TXT: x = 1\r\n 1  B.TXT: x = 2\r\n");
    expectTerminalGivenBack();
}

}  // namespace
}  // namespace kolla::e2e
