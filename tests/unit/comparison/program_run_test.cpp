// Whole runs of the program on in-memory fakes of the host: what the screen
// shows, what reaches the report file and how the run ends, for the normal
// run, break requests and errors.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/program.h"
#include "fakes/fake_break_hooks.h"
#include "fakes/fake_clock.h"
#include "fakes/fake_display.h"
#include "fakes/fake_host_files.h"
#include "fakes/fake_standard_streams.h"

namespace kolla {
namespace {

using testing::FakeBreakHooks;
using testing::FakeClock;
using testing::FakeDisplay;
using testing::FakeHostFiles;
using testing::FakeStandardStreams;

// The banner's first statement is empty: it only ends the prompt's row.
const std::vector<std::string> bannerRows = {
    "Kollatier 98! Jana Beispiel jana.beispiel@example.org",
    "",
    "Kollatiert zwei ASCII Dateien Zeile f\x81r Zeile auf",
    "Unterschiede und zeigt diese an.",
    "",
    "Syntax KOLLA [Datei1] [Datei2]",
    "",
    "Ausgabe am Bildschirm und in der Datei AUSGABE.TXT",
    "",
};

class ProgramRun : public ::testing::Test {
protected:
    // The shell prompt left the cursor in column 10 of row 3.
    static constexpr int promptRow = 3;

    ProgramResult run(std::vector<std::string> arguments)
    {
        arguments_ = std::move(arguments);
        return runProgram(platform::Host{files, display, keyboard, clock, streams}, arguments_);
    }

    // The rows below the prompt's row, trailing blanks removed, up to the
    // last row that holds anything.
    std::vector<std::string> rowsBelowPrompt() const
    {
        std::vector<std::string> rows;
        for (int row = promptRow + 1; row <= 25; ++row)
            rows.push_back(display.trimmedRow(row));
        while (!rows.empty() && rows.back().empty())
            rows.pop_back();
        return rows;
    }

    static std::vector<std::string> banner(std::vector<std::string> after)
    {
        std::vector<std::string> rows = bannerRows;
        rows.insert(rows.end(), after.begin(), after.end());
        while (!rows.empty() && rows.back().empty())
            rows.pop_back();
        return rows;
    }

    FakeHostFiles files;
    FakeDisplay display{{25, 80}, {promptRow, 10}};
    FakeBreakHooks keyboard;
    FakeClock clock;
    FakeStandardStreams streams;

private:
    std::vector<std::string> arguments_;
};

TEST_F(ProgramRun, TypicalRunShowsAndReportsTheDifferingPair)
{
    files.addFile("a.txt", "x = 1\r\ndone\r\n");
    files.addFile("b.txt", "x = 2\r\ndone\r\n");

    const ProgramResult result = run({"a.txt", "b.txt"});

    EXPECT_EQ(result.exitCode, 0);
    EXPECT_FALSE(result.endedByBreak);
    EXPECT_EQ(rowsBelowPrompt(), banner({" 1  A.TXT: x = 1", " 1  B.TXT: x = 2", "", "Ende des Kollatiers!"}));
    // Below the end message's empty line, at column 1.
    EXPECT_EQ(display.record.row, promptRow + 15);
    EXPECT_EQ(display.record.column, 1);
    EXPECT_EQ(files.contents("AUSGABE.TXT"), " 1  A.TXT: x = 1\r\n 1  B.TXT: x = 2\r\n");
    EXPECT_EQ(files.openHandleCount(), 0U);
    EXPECT_TRUE(display.shape.visible);
    EXPECT_FALSE(keyboard.hooksInstalled);
    EXPECT_EQ(keyboard.discards, 0);
}

TEST_F(ProgramRun, NamesAreAlignedAndFileOneDecidesTheNumberOfLines)
{
    files.addFile("a.txt", "same\r\nonly in a\r\n\r\nlast\r\n");
    files.addFile("longer.txt", "same\r\n");

    const ProgramResult result = run({"a.txt", "longer.txt"});

    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(files.contents("AUSGABE.TXT"),
        " 2  A.TXT     : only in a\r\n"
        " 2  LONGER.TXT: \r\n"
        " 4  A.TXT     : last\r\n"
        " 4  LONGER.TXT: \r\n");
}

TEST_F(ProgramRun, BlanksOnlyCommandTailShowsTheBannerOnly)
{
    const ProgramResult result = run({"  ", " "});

    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(rowsBelowPrompt(), banner({}));
    EXPECT_FALSE(files.exists("AUSGABE.TXT"));
}

TEST_F(ProgramRun, TrappedErrorsEndSilentlyWithTheirCode)
{
    files.addFile("a.txt", "same\r\n");
    const ProgramResult result = run({"a.txt"});

    EXPECT_EQ(result.exitCode, 5);
    EXPECT_EQ(rowsBelowPrompt(), banner({}));
    EXPECT_FALSE(files.exists("AUSGABE.TXT"));
    EXPECT_TRUE(display.shape.visible);
}

TEST_F(ProgramRun, RefusedReportFileEndsTheRunAfterTheBannerAndTouchesNothing)
{
    struct Case {
        const char* description;
        std::vector<std::string> arguments;
        std::function<void(FakeHostFiles&)> arrange;
        int exitCode;
    };
    const Case cases[] = {
        {"the report file is the first input", {"ausgabe.txt", "b.txt"}, [](FakeHostFiles&) {}, 70},
        {"the report file is the second input, by another name", {"b.txt", "a.txt"},
            [](FakeHostFiles& host) {
                host.remove("ausgabe.txt");
                host.addHardLink("ausgabe.txt", "a.txt");
            },
            70},
        {"a symbolic link", {"b.txt", "b.txt"},
            [](FakeHostFiles& host) {
                host.remove("ausgabe.txt");
                host.addSymbolicLink("ausgabe.txt", "a.txt");
            },
            75},
    };
    // Hosts whose opens keep other writers out refuse the report file before
    // its status is known, for the same reason.
    for (const bool opensExcludeOtherWriters : {false, true})
        for (const Case& entry : cases) {
            SCOPED_TRACE(entry.description + std::string(opensExcludeOtherWriters ? ", opens exclude writers" : ""));
            FakeHostFiles host;
            host.opensExcludeOtherWriters = opensExcludeOtherWriters;
            host.addFile("a.txt", "kept\r\n");
            host.addFile("b.txt", "other\r\n");
            host.addFile("ausgabe.txt", "kept\r\n");
            entry.arrange(host);
            FakeDisplay screen{{25, 80}, {promptRow, 10}};

            const ProgramResult result =
                runProgram(platform::Host{host, screen, keyboard, clock, streams}, entry.arguments);

            EXPECT_EQ(result.exitCode, entry.exitCode);
            if (entry.exitCode == 70) {
                ASSERT_TRUE(result.error);
                EXPECT_EQ(result.error->cause, "one of the input files, not overwritten");
            }
            // A report file that is an input grows as it is read: what it holds
            // then is too large to show.
            if (result.exitCode != entry.exitCode)
                continue;
            EXPECT_EQ(host.contents("a.txt"), "kept\r\n");
            EXPECT_EQ(host.contents("ausgabe.txt"), "kept\r\n");
            EXPECT_FALSE(host.exists("AUSGABE.TXT"));
            EXPECT_EQ(host.openHandleCount(), 0U);
            EXPECT_EQ(screen.trimmedRow(promptRow + 1), bannerRows.front());
            EXPECT_EQ(screen.trimmedRow(promptRow + static_cast<int>(bannerRows.size())), bannerRows.back());
            EXPECT_EQ(screen.trimmedRow(promptRow + static_cast<int>(bannerRows.size()) + 1), "");
        }
}

TEST_F(ProgramRun, TheNameTypedIsReadRatherThanADecoyBesideIt)
{
    files.addFile("a.txt", "mine\r\n");
    files.addFile("A.TXT", "decoy\r\n");
    files.addFile("b.txt", "theirs\r\n");

    const ProgramResult result = run({"a.txt", "b.txt"});

    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(files.contents("AUSGABE.TXT"), " 1  A.TXT: mine\r\n 1  B.TXT: theirs\r\n");
}

TEST_F(ProgramRun, ReadErrorKeepsWhatWasReportedBefore)
{
    files.addFile("a.txt", "one\r\ntwo\r\nfour\r\n");
    files.addFile("b.txt", "ONE\r\ntwo\r\n");
    // The open reads the only block; the next read of file 2, made when its
    // end is tested in the third cycle, fails.
    files.failRead("b.txt", 2);

    const ProgramResult result = run({"a.txt", "b.txt"});

    EXPECT_EQ(result.exitCode, 72);
    EXPECT_EQ(files.contents("AUSGABE.TXT"), " 1  A.TXT: one\r\n 1  B.TXT: ONE\r\n");
    EXPECT_EQ(rowsBelowPrompt(), banner({" 1  A.TXT: one", " 1  B.TXT: ONE"}));
    EXPECT_EQ(files.openHandleCount(), 0U);
}

TEST_F(ProgramRun, FatalErrorShowsItsNumberAndLocationOnANewLine)
{
    files.addFile("a.txt", "same\r\n");
    files.addFile("AUSGABE.TXT", "earlier\r\n");

    const ProgramResult result = run({"a.txt", "COM2:X"});

    EXPECT_EQ(result.exitCode, 244);
    // The banner ends at column 1 of a row, so one empty row stays above.
    std::vector<std::string> rows = rowsBelowPrompt();
    ASSERT_EQ(rows.size(), bannerRows.size() + 2);
    EXPECT_EQ(rows[bannerRows.size()], "");
    const std::string message = rows.back();
    const std::string prefix = "Error 244 at pgm-ctr: ";
    ASSERT_EQ(message.substr(0, prefix.size()), prefix);
    const std::string location = message.substr(prefix.size());
    ASSERT_FALSE(location.empty());
    EXPECT_NE(location.front(), '0');
    EXPECT_EQ(location.find_first_not_of("0123456789"), std::string::npos) << message;
    EXPECT_EQ(display.record.row, promptRow + static_cast<int>(rows.size()));
    EXPECT_EQ(display.record.column, static_cast<int>(message.size()) + 1);
    EXPECT_EQ(files.contents("AUSGABE.TXT"), "earlier\r\n");
    EXPECT_EQ(files.openHandleCount(), 0U);
    EXPECT_TRUE(display.shape.visible);
    EXPECT_EQ(keyboard.removals, 1);
}

// A break request takes effect at the next console item: empty statements,
// line breaks and file work make no test.
// A request made once the hooks are in, during the console's set-up (the
// cursor query) as well as at the start-up test itself, is never lost.
class BreakAtStartUp : public ProgramRun, public ::testing::WithParamInterface<bool> {};

TEST_P(BreakAtStartUp, EndsBeforeAnythingIsPrinted)
{
    files.addFile("a.txt", "same\r\n");
    files.addFile("b.txt", "other\r\n");
    if (GetParam())
        keyboard.breakOnceInstalled = true;
    else
        keyboard.requestBreakAtCheck(1);

    const ProgramResult result = run({"a.txt", "b.txt"});

    EXPECT_TRUE(result.endedByBreak);
    EXPECT_TRUE(rowsBelowPrompt().empty());
    EXPECT_EQ(display.record.row, promptRow);
    EXPECT_FALSE(files.exists("AUSGABE.TXT"));
    EXPECT_EQ(keyboard.removals, 1);
    EXPECT_TRUE(display.shape.visible);
}

INSTANTIATE_TEST_SUITE_P(Requests, BreakAtStartUp, ::testing::Bool(), [](const ::testing::TestParamInfo<bool>& info) {
    return info.param ? "MadeAsTheHooksWentIn" : "MadeAtTheStartUpTest";
});

TEST_F(ProgramRun, BreakDuringTheBannerEndsBeforeTheNextItem)
{
    files.addFile("a.txt", "same\r\n");
    files.addFile("b.txt", "same\r\n");
    // The first test is made at start-up, the second at the title line.
    keyboard.requestBreakAtCheck(3);

    const ProgramResult result = run({"a.txt", "b.txt"});

    EXPECT_TRUE(result.endedByBreak);
    EXPECT_EQ(rowsBelowPrompt(), (std::vector<std::string>{"Kollatier 98! Jana Beispiel jana.beispiel@example.org"}));
    EXPECT_EQ(keyboard.discards, 1);
    EXPECT_FALSE(files.exists("AUSGABE.TXT"));
    EXPECT_TRUE(display.shape.visible);
    EXPECT_EQ(keyboard.removals, 1);
}

TEST_F(ProgramRun, BreakDuringIdenticalFilesStopsBeforeTheEndMessage)
{
    files.addFile("a.txt", "same\r\nlines\r\n");
    files.addFile("b.txt", "same\r\nlines\r\n");
    // Start-up, five banner items, then the end message's text.
    keyboard.requestBreakAtCheck(7);

    const ProgramResult result = run({"a.txt", "b.txt"});

    EXPECT_TRUE(result.endedByBreak);
    EXPECT_EQ(rowsBelowPrompt(), banner({}));
    // The empty line before the end message moved the cursor down.
    EXPECT_EQ(display.record.row, promptRow + static_cast<int>(bannerRows.size()) + 2);
    EXPECT_EQ(files.contents("AUSGABE.TXT"), "");
    EXPECT_EQ(files.openHandleCount(), 0U);
}

TEST_F(ProgramRun, BreakBeforeAPairKeepsItOffScreenAndReport)
{
    files.addFile("a.txt", "1\r\n2\r\n");
    files.addFile("b.txt", "one\r\ntwo\r\n");
    // Start-up, five banner items, five items of the first pair's first line
    // and five of its second; the next is the second pair's first item.
    keyboard.requestBreakAtCheck(17);

    const ProgramResult result = run({"a.txt", "b.txt"});

    EXPECT_TRUE(result.endedByBreak);
    EXPECT_EQ(rowsBelowPrompt(), banner({" 1  A.TXT: 1", " 1  B.TXT: one"}));
    EXPECT_EQ(files.contents("AUSGABE.TXT"), " 1  A.TXT: 1\r\n 1  B.TXT: one\r\n");
    EXPECT_EQ(files.openHandleCount(), 0U);
}

}  // namespace
}  // namespace kolla
