// A terminal that takes no escape sequences (TERM unset, empty or dumb): the
// display is asked nothing, waits for nothing and sends the rows as lines of
// text, which then read as the screen does.

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "code_page/code_page_437.h"
#include "fakes/fake_clock.h"
#include "fakes/fake_display.h"
#include "fakes/fake_host.h"
#include "fakes/linux/fake_session_calls.h"
#include "fakes/no_print_checks.h"
#include "output/console.h"
#include "platform/linux/display_linux.h"
#include "support/environment_variable.h"

namespace kolla::platform {
namespace {

using namespace std::chrono_literals;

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
    ASSERT_EQ(host.run(arguments, display).exitCode, 0);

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

INSTANTIATE_TEST_SUITE_P(Terms, LineMode, ::testing::Values(nullptr, "", "dumb"),
    [](const ::testing::TestParamInfo<const char*>& info) {
        return info.param == nullptr ? std::string("Unset") : *info.param == '\0' ? "Empty" : info.param;
    });

}  // namespace
}  // namespace kolla::platform
