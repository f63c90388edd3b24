// A window that changes size during the run: the screen keeps the size it
// started with, shown in the new window with its bottom row on the window's
// bottom row (rows as far as the window is wide), and the run ends with the
// cursor at the start of the row below the last output.

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "e2e/tmux_harness.h"

namespace kolla::e2e {
namespace {

using namespace std::chrono_literals;

const std::string prompt = "$ kolla a.txt b.txt";
// Code page 437's u with diaeresis, as the pane shows it.
const std::vector<std::string> banner = {"", "Kollatier 98! Jana Beispiel jana.beispiel@example.org", "",
    "Kollatiert zwei ASCII Dateien Zeile für Zeile auf", "Unterschiede und zeigt diese an.", "",
    "Syntax KOLLA [Datei1] [Datei2]", "", "Ausgabe am Bildschirm und in der Datei AUSGABE.TXT", ""};

// The first file's lines reach past 60 columns once shown; the second's are short.
std::string firstLine(int number)
{
    char line[96];
    std::snprintf(line, sizeof line, "first %02d, long enough to be cut in a narrow window ......", number);
    return line;
}

std::string secondLine(int number)
{
    return "second " + std::to_string(number);
}

// Every row the run shows, from the prompt on, as a terminal of its start
// size would scroll them; `pairs` pairs, then the end message.
std::vector<std::string> shownRows(int pairs)
{
    std::vector<std::string> rows{prompt};
    rows.insert(rows.end(), banner.begin(), banner.end());
    for (int pair = 1; pair <= pairs; ++pair) {
        const std::string number = " " + std::to_string(pair) + "  ";
        rows.push_back(number + "A.TXT: " + firstLine(pair));
        rows.push_back(number + "B.TXT: " + secondLine(pair));
    }
    for (const char* line : {"", "Ende des Kollatiers!", ""})
        rows.push_back(line);
    // The cursor's row, still empty.
    rows.emplace_back();
    return rows;
}

// The last rows of what was shown, each cut or padded to the window's width.
std::vector<std::string> lastRows(const std::vector<std::string>& rows, int count, int columns)
{
    std::vector<std::string> window;
    for (std::size_t row = rows.size() - static_cast<std::size_t>(count); row < rows.size(); ++row) {
        std::string text = rows[row];
        // One column for the two bytes of the u with diaeresis.
        const std::size_t wide = text.find("ü") != std::string::npos ? 1 : 0;
        if (text.size() > static_cast<std::size_t>(columns) + wide)
            text.resize(static_cast<std::size_t>(columns) + wide);
        text += std::string(static_cast<std::size_t>(columns) + wide - text.size(), ' ');
        window.push_back(text);
    }
    return window;
}

template <typename Condition>
bool eventually(Condition condition)
{
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

constexpr int pairsBefore = 20;
constexpr int pairsAfter = 20;

// The first file is a FIFO that the test writes line by line, so that the
// window changes size while the run waits between two pairs; under job
// control, so that Ctrl+Z stops it.
class ResizedRun : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        std::string second;
        for (int line = 1; line <= pairsBefore + pairsAfter; ++line)
            second += secondLine(line) + "\r\n";
        directory.write("b.txt", second);
        const std::string fifo = (directory.path() / "a.txt").string();
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        pane.start(jobControlLaunch(KOLLA_BINARY, {"a.txt", "b.txt"}, directory.path(), shellLines({prompt})));
        for (int attempt = 0; attempt < 2000 && writer < 0; ++attempt) {
            writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (writer < 0)
                std::this_thread::sleep_for(5ms);
        }
        ASSERT_GE(writer, 0) << "the program never opened its first file";
    }

    void TearDown() override
    {
        if (writer >= 0)
            ::close(writer);
    }

    void writePairs(int from, int to)
    {
        for (int line = from; line <= to; ++line) {
            const std::string text = firstLine(line) + "\r\n";
            ASSERT_EQ(::write(writer, text.data(), text.size()), static_cast<ssize_t>(text.size()));
        }
    }

    int programPid()
    {
        std::optional<std::string> pid;
        EXPECT_TRUE(eventually([&] { return (pid = directory.read("kolla.pid")).has_value(); }));
        return pid ? std::stoi(*pid) : -1;
    }

    // Resizes the window while the run waits, or while it is stopped.
    void resize(int columns, int rows, bool whileStopped)
    {
        if (!whileStopped) {
            pane.resize(columns, rows);
            return;
        }
        const int program = programPid();
        ASSERT_GT(program, 0);
        ASSERT_EQ(::kill(program, SIGTSTP), 0);
        ASSERT_TRUE(eventually([&] { return pane.cursor().visible; })) << "the terminal given back";
        pane.resize(columns, rows);
        {
            std::ofstream shell(pane.format("#{pane_tty}"));
            shell << "\n[1]+  Stopped                 kolla a.txt b.txt\n$ fg\nkolla a.txt b.txt\n" << std::flush;
        }
        ASSERT_EQ(::kill(program, SIGCONT), 0);
        ASSERT_TRUE(eventually([&] { return !pane.cursor().visible; })) << "the run takes the terminal again";
    }

    void runResizedTo(int columns, int rows)
    {
        writePairs(1, pairsBefore);
        // The last pair so far on the row above the cursor's, the bottom row.
        const std::string last =
            lastRows({" " + std::to_string(pairsBefore) + "  B.TXT: " + secondLine(pairsBefore)}, 1, 80)[0];
        ASSERT_TRUE(eventually([&] { return pane.screen()[23] == last; })) << "the pairs before the resize are shown";
        resize(columns, rows, GetParam());
        writePairs(pairsBefore + 1, pairsBefore + pairsAfter);
        ::close(writer);
        writer = -1;
        ASSERT_TRUE(pane.waitUntilDone());
        ASSERT_TRUE(pane.programEnd());
        EXPECT_EQ(pane.programEnd()->exitCode, 0);
    }

    TemporaryDirectory directory;
    TmuxPane pane{80, 25};
    int writer = -1;
};

TEST_P(ResizedRun, GrownWindowShowsTheScreenAtItsBottomAndTheCursorBelowTheOutput)
{
    runResizedTo(100, 35);
    // The screen's 25 rows at the bottom; above them what scrolled off it since.
    EXPECT_EQ(pane.screen(), lastRows(shownRows(pairsBefore + pairsAfter), 35, 100));
    EXPECT_EQ(pane.cursor(), (PaneCursor{0, 34, true}));
}

TEST_P(ResizedRun, ShrunkWindowShowsTheScreensBottomRowsCutToItsWidth)
{
    runResizedTo(60, 15);
    EXPECT_EQ(pane.screen(), lastRows(shownRows(pairsBefore + pairsAfter), 15, 60));
    EXPECT_EQ(pane.cursor(), (PaneCursor{0, 14, true}));
}

INSTANTIATE_TEST_SUITE_P(When, ResizedRun, ::testing::Values(false, true),
    [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "WhileStopped" : "DuringTheRun"; });

}  // namespace
}  // namespace kolla::e2e
