// The bytes that kolla sends a terminal, read by a second emulator: pyte, the
// VT emulator of Python's terminal tools, must end with the very cells and
// cursor that tmux shows. pyte moves down without the return to column 1 at
// NEL, so a run that relied on NEL would show it a stair-stepped screen.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/tmux_harness.h"
#include "support/file_bytes.h"

namespace kolla::e2e {
namespace {

constexpr int paneRows = 25;
constexpr const char* python = "/usr/bin/python3";

// Prints the screen that pyte makes of a recorded byte stream, one row a
// line in UTF-8 whatever the locale, then the cursor's column and row,
// 0-based.
constexpr const char* pyteScreen = R"(import sys, pyte
sys.stdout.reconfigure(encoding="utf-8")
columns, rows, recording = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
screen = pyte.Screen(columns, rows)
pyte.ByteStream(screen).feed(open(recording, "rb").read())
for row in screen.display:
    print(row)
print(screen.cursor.x, screen.cursor.y)
)";

bool pyteInstalled()
{
    return std::system((std::string(python) + " -c 'import pyte' >/dev/null 2>&1").c_str()) == 0;
}

struct EmulatorScreen {
    std::vector<std::string> rows;
    int cursorX = -1;
    int cursorY = -1;
};

EmulatorScreen readByPyte(const TemporaryDirectory& directory, int columns, const std::filesystem::path& recording)
{
    const std::filesystem::path script = directory.write("pyte_screen.py", pyteScreen);
    const std::string command = std::string(python) + " " + script.string() + " " + std::to_string(columns) + " " +
        std::to_string(paneRows) + " " + recording.string();
    std::string output;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        for (std::size_t count; (count = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
            output.append(buffer, count);
        ::pclose(pipe);
    }
    EmulatorScreen screen;
    std::istringstream lines(output);
    for (std::string line; static_cast<int>(screen.rows.size()) < paneRows && std::getline(lines, line);)
        screen.rows.push_back(line);
    lines >> screen.cursorX >> screen.cursorY;
    return screen;
}

// A line of the given length, its characters cycling through the alphabet.
std::string letters(int length, char first)
{
    std::string line;
    for (int index = 0; index < length; ++index)
        line.push_back(static_cast<char>(first + index % 26));
    return line;
}

struct RunCase {
    const char* name;
    int columns;
    // The two files, written into the run's directory (or copied there).
    std::string first;
    std::string second;

    friend std::ostream& operator<<(std::ostream& stream, const RunCase& run) { return stream << run.name; }
};

std::string fileText(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + "\r\n";
    return text;
}

// Many pairs: the screen scrolls the banner and the first pairs away.
std::string manyLines(char first)
{
    std::vector<std::string> lines;
    for (int line = 1; line <= 40; ++line)
        lines.push_back(letters(5 + line, first));
    return fileText(lines);
}

class SecondEmulator : public ::testing::TestWithParam<RunCase> {};

TEST_P(SecondEmulator, ShowsTheSameCellsAndCursorAsTmux)
{
    if (!pyteInstalled())
        GTEST_SKIP() << python << " cannot import pyte (Debian: python3-pyte)";
    const RunCase& run = GetParam();
    TemporaryDirectory directory;
    directory.write("alt.txt", run.first);
    directory.write("neu.txt", run.second);
    const std::filesystem::path recording = directory.path() / "terminal.bin";

    TmuxPane pane(run.columns, paneRows);
    Launch launch(KOLLA_BINARY, {"alt.txt", "neu.txt"}, directory.path(), shellLines({"$ kolla alt.txt neu.txt"}));
    launch.recordedOutput = recording;
    pane.start(launch);
    ASSERT_TRUE(pane.waitUntilDone());

    const EmulatorScreen second = readByPyte(directory, run.columns, recording);
    const std::vector<std::string> shown = pane.screen();
    ASSERT_EQ(shown[static_cast<std::size_t>(pane.cursor().y) - 2].substr(0, 20), "Ende des Kollatiers!")
        << "the run ended normally";
    EXPECT_EQ(second.rows, shown);
    const PaneCursor cursor = pane.cursor();
    EXPECT_EQ(second.cursorX, cursor.x);
    EXPECT_EQ(second.cursorY, cursor.y);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Runs, SecondEmulator, ::testing::Values(
    RunCase{"TheExample", 80, testing::fileBytes(std::filesystem::path(KOLLA_EXAMPLES) / "alt.txt"), testing::fileBytes(std::filesystem::path(KOLLA_EXAMPLES) / "neu.txt")},
    // " 1  ALT.TXT: " and a line longer than the rest of the row and than a whole row.
    RunCase{"WrappingLines", 40, fileText({letters(95, 'a'), "short"}), fileText({letters(50, 'A'), "SHORT"})},
    RunCase{"ScrolledScreen", 80, manyLines('a'), manyLines('A')}),
    [](const ::testing::TestParamInfo<RunCase>& info) { return std::string(info.param.name); });
// clang-format on

}  // namespace
}  // namespace kolla::e2e
