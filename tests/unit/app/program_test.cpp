// Whole runs of the program on in-memory fakes of the host: what the screen
// shows, what reaches the report file and how the run ends, for the normal
// run, break requests and errors.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "fakes/fake_code_set.h"
#include "fakes/fake_host.h"

namespace kolla {
namespace {

using testing::FakeCodeSet;
using testing::FakeHost;
using testing::FakeHostFiles;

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

// The banner's rows followed by these, up to the last that holds anything.
std::vector<std::string> banner(std::vector<std::string> after)
{
    std::vector<std::string> rows = bannerRows;
    rows.insert(rows.end(), after.begin(), after.end());
    while (!rows.empty() && rows.back().empty())
        rows.pop_back();
    return rows;
}

// The shell prompt left the cursor in column 10 of row 3.
constexpr int promptRow = 3;

class ProgramRun : public ::testing::Test, protected FakeHost {
protected:
    ProgramRun() : FakeHost({25, 80}, {promptRow, 10}) {}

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
    EXPECT_FALSE(breakHooks.hooksInstalled);
    EXPECT_EQ(breakHooks.discards, 0);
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

// A pair's report lines are gathered before they are written: lines of
// some thousand bytes outgrow the room taken for ordinary ones, twice within
// one pair, and a short pair after them is written from the room kept.
TEST_F(ProgramRun, LongDifferingLinesReachTheReportWhole)
{
    const auto letters = [](std::size_t size, char first) {
        std::string line;
        for (std::size_t index = 0; index < size; ++index)
            line.push_back(static_cast<char>(first + index % 23));
        return line;
    };
    const std::string firstLong = letters(2'000, 'a');
    const std::string secondLong = letters(5'000, 'A');
    files.addFile("a.txt", firstLong + "\r\nshort\r\n");
    files.addFile("b.txt", secondLong + "\r\nSHORT\r\n");

    const ProgramResult result = run({"a.txt", "b.txt"});

    EXPECT_EQ(result.exitCode, 0);
    const std::string expected =
        " 1  A.TXT: " + firstLong + "\r\n 1  B.TXT: " + secondLong + "\r\n 2  A.TXT: short\r\n 2  B.TXT: SHORT\r\n";
    const std::string report = files.contents("AUSGABE.TXT");
    EXPECT_EQ(report.size(), expected.size());
    EXPECT_TRUE(report == expected) << "the report differs from the pairs";
}

TEST_F(ProgramRun, BlanksOnlyCommandTailShowsTheBannerOnly)
{
    const ProgramResult result = run({"  ", " "});

    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(rowsBelowPrompt(), banner({}));
    EXPECT_FALSE(files.exists("AUSGABE.TXT"));
}

// Which two names a command line gives: exactly two arguments are the names
// as given, any other count is joined and split at the first blank.
TEST(CommandLineNames, TheNamesOpenedAndShown)
{
    struct Case {
        const char* description;
        std::vector<std::string> arguments;
        int exitCode;
        // The report's first line, whose name is the first name shown.
        std::string firstReportLine;
    };
    const Case cases[] = {
        {"a quoted first name with a blank", {"my file.txt", "b.txt"}, 0, " 1  MY FILE.TXT: mine"},
        {"a quoted second name with a blank", {"a.txt", "b c.txt"}, 0, " 1  A.TXT  : first"},
        {"three arguments: the last two are the second name", {"a.txt", "b", "c.txt"}, 0, " 1  A.TXT  : first"},
        {"one argument split at its first blank", {"a.txt b c.txt"}, 0, " 1  A.TXT  : first"},
        {"blanks before the first name dropped", {"  my file.txt", "b.txt"}, 0, " 1  MY FILE.TXT: mine"},
        {"a blank the second name starts with kept", {"a.txt", " b.txt"}, 0, " 1  A.TXT : first"},
        {"an empty first name", {"", "b.txt"}, 64, ""},
        {"an empty second name", {"a.txt", ""}, 64, ""},
        {"a first name of blanks only", {"  ", "b.txt"}, 64, ""},
        {"one name", {"a.txt"}, 5, ""},
        {"one argument whose only blank is its last byte: the second name is empty", {"a.txt "}, 64, ""},
        {"one argument with a blank is two names", {"my file.txt"}, 53, ""},
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.description);
        FakeHost host{{25, 80}, {3, 10}};
        host.files.addFile("a.txt", "first\r\n");
        host.files.addFile("my file.txt", "mine\r\n");
        host.files.addFile("b.txt", "other\r\n");
        host.files.addFile(" b.txt", "other\r\n");
        host.files.addFile("b c.txt", "other\r\n");

        const ProgramResult result = host.run(entry.arguments);

        EXPECT_EQ(result.exitCode, entry.exitCode);
        const std::string report = host.files.exists("AUSGABE.TXT") ? host.files.contents("AUSGABE.TXT") : "";
        EXPECT_EQ(report.substr(0, report.find('\r')), entry.firstReportLine);
    }
}

// Names typed in the host's character set, here UTF-8 for three characters:
// the files are found by the bytes typed, the screen and the report show the
// names as code page 437.
TEST(HostCharacterSetNames, FoundAsTypedShownInCodePage437)
{
    const std::string umlaut = "m\xC3\xBCsli.txt";   // u with diaeresis, 81h in code page 437
    const std::string euro = "\xE2\x82\xACuro.txt";  // the euro sign, which code page 437 lacks
    struct Case {
        const char* description;
        std::vector<std::string> files;
        std::string typed;
        int exitCode;
        std::string report;
        std::string standardError;
    };
    const Case cases[] = {
        {"a letter of the code page", {umlaut}, umlaut, 0, " 1  M\x9ASLI.TXT: mine\r\n 1  B.TXT    : other\r\n", ""},
        {"a character the code page lacks", {euro}, euro, 0, " 1  ?URO.TXT: mine\r\n 1  B.TXT   : other\r\n", ""},
        {"bytes not valid in the set", {"\x84rger.txt"}, "\x84rger.txt", 0,
            " 1  \x8ERGER.TXT: mine\r\n 1  B.TXT    : other\r\n", ""},
        {"a name a DOS program wrote, found by letter case", {"M\x81SLI.TXT"}, umlaut, 0,
            " 1  M\x9ASLI.TXT: mine\r\n 1  B.TXT    : other\r\n", ""},
        {"characters the code page lacks stay apart", {"\xE2\x88\x91URO.TXT"}, euro, 53, "",
            "kolla: " + euro + ": file not found (error 53)\n"},
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.description);
        FakeHost host{{25, 80}, {3, 10}};
        for (const std::string& name : entry.files)
            host.files.addFile(name, "mine\r\n");
        host.files.addFile("b.txt", "other\r\n");
        host.streams.errorOnScreen = false;
        const FakeCodeSet codeSet{{{"\xC3\xBC", U'\u00FC'}, {"\xE2\x82\xAC", U'\u20AC'}, {"\xE2\x88\x91", U'\u2211'}}};

        const ProgramResult result = host.run({entry.typed, "b.txt"}, {.codeSet = &codeSet});

        EXPECT_EQ(result.exitCode, entry.exitCode);
        EXPECT_EQ(host.files.exists("AUSGABE.TXT") ? host.files.contents("AUSGABE.TXT") : "", entry.report);
        EXPECT_EQ(host.streams.error, entry.standardError);
        // The screen shows what the report holds, the line ends aside.
        if (!entry.report.empty()) {
            EXPECT_EQ(host.display.trimmedRow(3 + static_cast<int>(bannerRows.size()) + 1),
                entry.report.substr(0, entry.report.find('\r')));
        }
    }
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
            FakeHost machine({25, 80}, {promptRow, 10});
            FakeHostFiles& host = machine.files;
            host.opensExcludeOtherWriters = opensExcludeOtherWriters;
            host.addFile("a.txt", "kept\r\n");
            host.addFile("b.txt", "other\r\n");
            host.addFile("ausgabe.txt", "kept\r\n");
            entry.arrange(host);
            const testing::FakeDisplay& screen = machine.display;

            const ProgramResult result = machine.run(entry.arguments);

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

// The location is the fixed number of the open that failed, the same from
// release to release.
TEST_F(ProgramRun, FatalErrorShowsItsNumberAndLocationOnANewLine)
{
    struct Case {
        std::vector<std::string> arguments;
        std::string message;
    };
    const Case cases[] = {
        {{"COM2:X", "a.txt"}, "Error 244 at pgm-ctr: 3"},
        {{"a.txt", "COM2:X"}, "Error 244 at pgm-ctr: 4"},
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.message);
        FakeHost host({25, 80}, {promptRow, 10});
        host.files.addFile("a.txt", "same\r\n");
        host.files.addFile("AUSGABE.TXT", "earlier\r\n");

        const ProgramResult result = host.run(entry.arguments);

        EXPECT_EQ(result.exitCode, 244);
        // The banner ends at column 1 of a row, so one empty row stays above.
        std::vector<std::string> rows;
        for (int row = promptRow + 1; row <= 25; ++row)
            rows.push_back(host.display.trimmedRow(row));
        while (!rows.empty() && rows.back().empty())
            rows.pop_back();
        ASSERT_EQ(rows.size(), bannerRows.size() + 2);
        EXPECT_EQ(rows[bannerRows.size()], "");
        EXPECT_EQ(rows.back(), entry.message);
        EXPECT_EQ(host.display.record.row, promptRow + static_cast<int>(rows.size()));
        EXPECT_EQ(host.display.record.column, static_cast<int>(entry.message.size()) + 1);
        EXPECT_EQ(host.files.contents("AUSGABE.TXT"), "earlier\r\n");
        EXPECT_EQ(host.files.openHandleCount(), 0U);
        EXPECT_TRUE(host.display.shape.visible);
        EXPECT_EQ(host.breakHooks.removals, 1);
    }
}

// A break request takes effect at the next console item: empty statements,
// line breaks and file work make no test. Whenever it comes, the run ends
// with the type-ahead discarded, the hooks removed, the cursor shown, the
// files closed and nothing more on the screen or in the report.
struct BreakCase {
    const char* name;
    std::string first;
    std::string second;
    // The check at which the request becomes pending, from 1; 0 is a request
    // made as soon as the hooks are in, during the console's set-up (the
    // cursor query), which is never lost either.
    int check;
    // The rows below the prompt and the cursor's row at the end.
    std::vector<std::string> rows;
    int cursorRow;
    // What the report file holds; none when it was not created.
    std::optional<std::string> report;

    friend std::ostream& operator<<(std::ostream& stream, const BreakCase& entry) { return stream << entry.name; }
};

class BreakRequest : public ProgramRun, public ::testing::WithParamInterface<BreakCase> {};

TEST_P(BreakRequest, EndsTheRunBeforeTheNextItem)
{
    const BreakCase& entry = GetParam();
    files.addFile("a.txt", entry.first);
    files.addFile("b.txt", entry.second);
    if (entry.check == 0)
        breakHooks.breakOnceInstalled = true;
    else
        breakHooks.requestBreakAtCheck(entry.check);

    const ProgramResult result = run({"a.txt", "b.txt"});

    EXPECT_TRUE(result.endedByBreak);
    EXPECT_EQ(rowsBelowPrompt(), entry.rows);
    EXPECT_EQ(display.record.row, entry.cursorRow);
    if (entry.report) {
        EXPECT_EQ(files.contents("AUSGABE.TXT"), *entry.report);
    } else {
        EXPECT_FALSE(files.exists("AUSGABE.TXT"));
    }
    EXPECT_EQ(breakHooks.discards, 1);
    EXPECT_EQ(files.openHandleCount(), 0U);
    EXPECT_TRUE(display.shape.visible);
    EXPECT_EQ(breakHooks.removals, 1);
}

const int bannerEnd = promptRow + static_cast<int>(bannerRows.size());

// clang-format off
INSTANTIATE_TEST_SUITE_P(Requests, BreakRequest, ::testing::Values(
    BreakCase{"MadeAsTheHooksWentIn", "same\r\n", "other\r\n", 0, {}, promptRow, std::nullopt},
    BreakCase{"MadeAtTheStartUpTest", "same\r\n", "other\r\n", 1, {}, promptRow, std::nullopt},
    // The first test is made at start-up, the second at the title line; the
    // title's line end and the empty line after it moved the cursor down.
    BreakCase{"DuringTheBanner", "same\r\n", "same\r\n", 3,
        {"Kollatier 98! Jana Beispiel jana.beispiel@example.org"}, promptRow + 3, std::nullopt},
    // Start-up, five banner items, then the end message's text; the empty
    // line before that message moved the cursor down.
    BreakCase{"DuringIdenticalFilesBeforeTheEndMessage", "same\r\nlines\r\n", "same\r\nlines\r\n", 7,
        banner({}), bannerEnd + 2, ""},
    // Start-up, five banner items, five items of the first pair's first line
    // and five of its second; the next is the second pair's first item. The
    // cursor waits below the first pair.
    BreakCase{"BeforeAPairKeepsItOffScreenAndReport", "1\r\n2\r\n", "one\r\ntwo\r\n", 17,
        banner({" 1  A.TXT: 1", " 1  B.TXT: one"}), bannerEnd + 3, " 1  A.TXT: 1\r\n 1  B.TXT: one\r\n"}),
    [](const ::testing::TestParamInfo<BreakCase>& info) { return std::string(info.param.name); });
// clang-format on

// A clock on which the break request comes during the first sleep, halfway.
class BreakDuringSleep final : public platform::Clock {
public:
    explicit BreakDuringSleep(testing::FakeBreakHooks& hooks) : hooks_(hooks) {}

    TimePoint now() override { return clock.now(); }
    void sleepUntil(TimePoint wakeUp) override
    {
        if (clock.sleeps > 0) {
            clock.sleepUntil(wakeUp);
            return;
        }
        clock.sleepUntil(clock.now() + (wakeUp - clock.now()) / 2);
        hooks_.breakPending = true;
    }

    testing::FakeClock clock;

private:
    testing::FakeBreakHooks& hooks_;
};

TEST_F(ProgramRun, BreakDuringALineOfBeepsEndsTheWaitForThem)
{
    const std::string beeps(200, '\a');
    files.addFile("a.txt", beeps + "\r\n");
    files.addFile("b.txt", "quiet\r\n");
    BreakDuringSleep breaking(breakHooks);

    const ProgramResult result = run({"a.txt", "b.txt"}, {.clock = &breaking});

    EXPECT_TRUE(result.endedByBreak);
    EXPECT_EQ(display.beeps, 32) << "the tones queued before the request, none after it";
    EXPECT_LT(breaking.clock.slept, std::chrono::seconds(1)) << "the 50 s of the tones are not waited for";
    EXPECT_EQ(rowsBelowPrompt(), banner({" 1  A.TXT:"})) << "the tones show nothing; the run ends at the next item";
    const std::string wholeReport = " 1  A.TXT: " + beeps + "\r\n 1  B.TXT: quiet\r\n";
    EXPECT_TRUE(wholeReport.starts_with(files.contents("AUSGABE.TXT"))) << "the report is a prefix";
    EXPECT_TRUE(display.shape.visible);
    EXPECT_FALSE(breakHooks.hooksInstalled);
}

}  // namespace
}  // namespace kolla
