// The harness itself, on commands whose screen and end are known.

#include "e2e/tmux_harness.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>

namespace kolla::e2e {
namespace {

TEST(TmuxHarness, ShowsTheScreenPaddedAndRecordsTheExitStatus)
{
    TemporaryDirectory directory;
    TmuxPane pane(40, 10);
    // The printf in the shell turns the octal escapes into the two UTF-8 bytes of ü, so the output
    // has five bytes but four columns.
    pane.start(Launch("/bin/sh", {"-c", "printf 'f\\303\\274r;'; exit 3"}, directory.path(), shellLines({"$ x"})));
    ASSERT_TRUE(pane.waitUntilDone());

    const std::vector<std::string> screen = pane.screen();
    ASSERT_EQ(screen.size(), 10U);
    EXPECT_EQ(screen[0], "$ x" + std::string(37, ' '));
    EXPECT_EQ(screen[1], "für;" + std::string(36, ' ')) << "padded by display width";
    // The prelude's line fills row 0, so the four columns printed end at x 4 in row 1.
    EXPECT_EQ(pane.cursor(), (PaneCursor{4, 1, true}));
    ASSERT_TRUE(pane.programEnd());
    EXPECT_TRUE(pane.programEnd()->exited);
    EXPECT_EQ(pane.programEnd()->exitCode, 3);
    EXPECT_FALSE(pane.modesBefore().empty());
}

TEST(TmuxHarness, RecordsADeathBySignal)
{
    TemporaryDirectory directory;
    TmuxPane pane(80, 25);
    // The shell kills itself. It was started by exec in the script's own process, so the wrapper's
    // perl sees the signal directly and not an exit code of 143.
    pane.start(Launch("/bin/sh", {"-c", "kill -TERM $$"}, directory.path()));
    ASSERT_TRUE(pane.waitUntilDone());
    ASSERT_TRUE(pane.programEnd());
    EXPECT_FALSE(pane.programEnd()->exited);
    EXPECT_EQ(pane.programEnd()->signal, SIGTERM);
}

}  // namespace
}  // namespace kolla::e2e
