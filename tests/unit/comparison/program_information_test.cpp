// What a whole run says beside the screen: the help and version texts on
// standard output, and the one line on standard error that tells a script
// why the run ended.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "comparison/program_information.h"
#include "fakes/fake_host.h"
#include "support/help_texts.h"
#include "support/information_requests.h"

namespace kolla {
namespace {

using platform::Audience;

// A fresh host for every run, the shell's prompt in row 3.
struct Machine : testing::FakeHost {
    // With the prompt in row 3, the banner of a run lands in row 4, which a test below reads.
    Machine() : FakeHost({25, 80}, {3, 10}) {}
};

TEST(InformationRequest, HelpAndVersionAnswerOnStandardOutputAndTouchNothing)
{
    // The table of requests is shared test support; each entry brings the words and the text with
    // which its answer must begin.
    for (const testing::InformationRequest& entry : testing::informationRequests) {
        SCOPED_TRACE(::testing::PrintToString(entry.words));
        Machine machine;
        // An earlier report under a lower-case name. Runs that write do meet this file, as the
        // read-only case further down shows, so unchanged contents here mean that the request left
        // the report alone.
        machine.files.addFile("ausgabe.txt", "earlier\r\n");
        machine.files.addFile("a.txt", "one\r\n");
        machine.files.addFile("b.txt", "two\r\n");
        machine.streams.errorOnScreen = false;

        const ProgramResult result = machine.run(entry.words);

        EXPECT_EQ(result.exitCode, 0);
        // Only the beginning is compared, since the entries carry no more; the full texts have
        // tests of their own. An answer that is too short yields a shorter substring and fails as
        // a mismatch.
        EXPECT_EQ(machine.streams.output.substr(0, entry.answerStart.size()), entry.answerStart);
        EXPECT_EQ(machine.streams.output.back(), '\n');
        EXPECT_EQ(machine.streams.error, "");
        EXPECT_EQ(machine.display.changes(), 0) << "no banner";
        // The request is answered before any break handler is installed.
        EXPECT_EQ(machine.breakHooks.installs, 0);
        EXPECT_EQ(machine.files.contents("ausgabe.txt"), "earlier\r\n");
        // The fake tells the two spellings apart, so this rules out a second report created beside
        // the earlier one.
        EXPECT_FALSE(machine.files.exists("AUSGABE.TXT"));
    }
}

// Each system's users are told of their own manual, their own word for a
// directory and their own ways of testing the exit status.
TEST(InformationRequest, HelpSpeaksOfTheWaysOfEachSystemsUsers)
{
    struct Case {
        Audience audience;
        std::vector<const char*> present;
        std::vector<const char*> absent;
    };
    // The searches respect letter case, and a phrase with a line break in it also pins where the
    // text wraps. Windows users must see "%ERRORLEVEL%" but not the lower-case "if errorlevel";
    // Linux users must see neither spelling.
    const Case cases[] = {
        {Audience::linuxUsers,
            {"AUSGABE.TXT", "current\ndirectory", "Exit status", "man kolla", "--version", "test -s"},
            {"README.txt", "/?", "errorlevel", "ERRORLEVEL", "folder"}},
        {Audience::windowsUsers,
            {"AUSGABE.TXT", "current\nfolder", "Exit code", "README.txt", "--version", "/?", "%ERRORLEVEL%",
                "\"if not %ERRORLEVEL%==0\""},
            {"man kolla", "test -s", "if errorlevel", "directory"}},
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.audience == Audience::windowsUsers ? "on Windows" : "on Linux");
        const std::string help = informationText(Information::help, entry.audience);
        EXPECT_TRUE(help.starts_with("Usage: kolla FILE1 FILE2\n")) << help;
        for (const char* topic : entry.present)
            EXPECT_NE(help.find(topic), std::string::npos) << topic;
        for (const char* topic : entry.absent)
            EXPECT_EQ(help.find(topic), std::string::npos) << topic;
        // Measures each line without its line feed. The usage line is 24 bytes long, so its line
        // feed stands at 24 and the next line starts at 25.
        std::size_t lineStart = 0;
        for (std::size_t lineEnd = help.find('\n'); lineEnd != std::string::npos;
             lineEnd = help.find('\n', lineStart)) {
            EXPECT_LE(lineEnd - lineStart, 76U) << help.substr(lineStart, lineEnd - lineStart);
            lineStart = lineEnd + 1;
        }
    }
}

TEST(InformationRequest, HelpIsTheWholeTextOfEachSystem)
{
    // Any change of wording fails here, so the expected texts have to be edited together with the
    // help. The phrase checks above say which parts matter to whom.
    EXPECT_EQ(informationText(Information::help, Audience::linuxUsers), testing::linuxHelp);
    EXPECT_EQ(informationText(Information::help, Audience::windowsUsers), testing::windowsHelp);
}

// Every number that the help's paragraph on the exit status names is the
// code that the run it describes ends with; a number the table below does
// not know is a claim no test checks.
TEST(InformationRequest, ExitCodesThatTheHelpNamesAreTheOnesRunsGive)
{
    using Arrange = void (*)(testing::FakeHostFiles&);
    struct Run {
        // For the error runs this is the lookup key and must match the help's words after "for"
        // letter by letter; for the completed runs it merely labels a failure.
        const char* described;
        std::vector<std::string> arguments;
        // A plain function pointer, so the lambdas given for it must not capture anything. It adds
        // to a host that already holds a.txt with one line, "one".
        Arrange arrange;
    };
    // Leaves b.txt out, which suits the runs that fail for want of a name or a file.
    const auto nothing = [](testing::FakeHostFiles&) {};
    const auto differing = [](testing::FakeHostFiles& files) { files.addFile("b.txt", "two\r\n"); };
    const auto same = [](testing::FakeHostFiles& files) { files.addFile("b.txt", "one\r\n"); };
    // The files differ, so there is something to report, and the report's name is taken by a file
    // that may not be written. Its lower-case spelling shows that the run finds it regardless of
    // case.
    const auto readOnlyReport = [](testing::FakeHostFiles& files) {
        files.addFile("b.txt", "two\r\n");
        files.addFile("ausgabe.txt", "");
        files.makeReadOnly("ausgabe.txt");
    };
    // Room for 4 bytes is less than one report line needs, so the first differing pair already
    // fills the disk.
    const auto fullDisk = [](testing::FakeHostFiles& files) {
        files.addFile("b.txt", "two\r\n");
        files.limitWrites("AUSGABE.TXT", 4);
    };
    // Each code that "N for ..." names, by the words after "for".
    const Run errors[] = {
        {"a single name", {"a.txt"}, nothing},
        {"a file not found", {"a.txt", "nope.txt"}, nothing},
        {"access denied", {"a.txt", "b.txt"}, readOnlyReport},
        {"a full disk", {"a.txt", "b.txt"}, fullDisk},
    };
    // A run to its end, with pairs that differ and without.
    const Run completed[] = {{"lines differ", {"a.txt", "b.txt"}, differing},
        {"none differ", {"a.txt", "b.txt"}, same}};
    // What a number before (or after) these words stands for.
    const std::string_view toTheEnd = " when the comparison ran to its end";
    // Both phrases begin with a blank because they are matched against the text directly behind
    // the number's last digit.
    const std::string_view forAnError = " for ";
    // Catches numbers that stand at the end of a comparison, such as the 0 in "%ERRORLEVEL%==0",
    // where the words that explain the number come before it.
    const auto comparedWith = [](std::string_view before) {
        return before.ends_with("compares it with ") || before.ends_with("%ERRORLEVEL%==");
    };
    const auto isDigit = [](char byte) { return byte >= '0' && byte <= '9'; };

    for (const Audience audience : {Audience::linuxUsers, Audience::windowsUsers}) {
        SCOPED_TRACE(audience == Audience::windowsUsers ? "on Windows" : "on Linux");
        // Builds a new host for every call, so a read-only report or a full disk from one run
        // cannot leak into the next, and one number can be checked against several runs.
        const auto exitCodeOf = [audience](const Run& run) {
            SCOPED_TRACE(run.described);
            Machine machine;
            machine.files.addFile("a.txt", "one\r\n");
            run.arrange(machine.files);
            return machine.run(run.arguments, {.audience = audience}).exitCode;
        };
        const std::string help = informationText(Information::help, audience);
        // The heading is "Exit status" or "Exit code" depending on the audience, so the search
        // stops at the word they share. The leading line feed keeps it to the start of a line.
        const std::size_t start = help.find("\nExit ");
        // When the heading is not found, start + 1 wraps round to 0 and this search is still
        // valid; the assertion that follows then reports the missing heading before any text is
        // cut out.
        const std::size_t end = help.find("\n\n", start + 1);
        ASSERT_NE(start, std::string::npos) << help;
        // Read as one line: a phrase may break across two.
        std::string paragraph = help.substr(start + 1, end - start - 1);
        // One byte replaces one byte, so the phrases can be matched across former line ends
        // without any other change to the text.
        std::replace(paragraph.begin(), paragraph.end(), '\n', ' ');

        // Counts the numbers found, so that a paragraph without any cannot pass merely because the
        // loop had nothing to check.
        int numbers = 0;
        for (std::size_t at = 0; at < paragraph.size(); ++at) {
            if (!isDigit(paragraph[at]))
                continue;
            // Moves past the last digit, so that 61 is read as one number and not as 6 and 1.
            std::size_t past = at;
            while (past < paragraph.size() && isDigit(paragraph[past]))
                ++past;
            ++numbers;
            const int code = std::stoi(paragraph.substr(at, past - at));
            const std::string_view before = std::string_view(paragraph).substr(0, at);
            const std::string_view rest = std::string_view(paragraph).substr(past);
            SCOPED_TRACE(paragraph.substr(at, 40));
            // The loop's own increment then skips one more byte. That loses nothing, because the
            // byte at past is either no digit or beyond the end.
            at = past;
            // A number that tells of a completed comparison has to hold for both completed runs:
            // differing lines and agreeing lines end with the same code.
            if (rest.starts_with(toTheEnd) || comparedWith(before)) {
                for (const Run& run : completed)
                    EXPECT_EQ(exitCodeOf(run), code) << run.described;
            } else if (rest.starts_with(forAnError)) {
                std::string_view words = rest.substr(forAnError.size());
                // Cuts at the first byte that is neither a lower-case letter nor a blank, such as
                // a comma, a full stop or a digit: "a full disk, ..." becomes "a full disk".
                // Without such a byte the whole rest is taken.
                words = words.substr(0, words.find_first_not_of("abcdefghijklmnopqrstuvwxyz "));
                const auto run = std::find_if(std::begin(errors), std::end(errors),
                    [words](const Run& known) { return words == known.described; });
                // Must be an assertion that ends the test, since the next line dereferences the
                // iterator.
                ASSERT_NE(run, std::end(errors)) << "no run for " << words;
                EXPECT_EQ(exitCodeOf(*run), code) << run->described;
            } else {
                // Adding a number to the help in a new phrasing fails here until this test learns
                // which run it belongs to.
                ADD_FAILURE() << "a number that no run is known for";
            }
        }
        EXPECT_GT(numbers, 0) << paragraph;
    }
}

// The host hands in whose words it speaks: on a Windows host /? is the
// help, whatever follows; on any other a name.
TEST(InformationRequest, HostsOwnWordForHelp)
{
    for (const Audience audience : {Audience::linuxUsers, Audience::windowsUsers}) {
        SCOPED_TRACE(audience == Audience::windowsUsers ? "on Windows" : "on Linux");
        Machine machine;
        machine.files.addFile("a.txt", "one\r\n");

        // The second word matters on Linux: "/?" alone would end with 5 for a missing name, but
        // with a.txt behind it the tail holds two names and the first is refused for its wildcard.
        const ProgramResult result = machine.run({"/?", "a.txt"}, {.audience = audience});

        if (audience == Audience::windowsUsers) {
            EXPECT_EQ(result.exitCode, 0);
            EXPECT_EQ(machine.streams.output, testing::windowsHelp);
            EXPECT_EQ(machine.display.changes(), 0) << "no banner";
        } else {
            EXPECT_EQ(result.exitCode, 64) << "a name, with a wildcard";
            EXPECT_EQ(machine.streams.output, "");
        }
    }
}

TEST(InformationRequest, HelpOfTheRunNamesTheReportTheExitStatusAndTheManual)
{
    Machine machine;
    // No audience is passed, unlike in the tests around it, so this covers the default that the
    // host brings along.
    machine.run({"--help"});
    EXPECT_EQ(machine.streams.output, testing::linuxHelp) << "a host's own audience by default";
    for (const char* topic : {"AUSGABE.TXT", "Exit ", "--version"})
        EXPECT_NE(machine.streams.output.find(topic), std::string::npos) << topic;
    EXPECT_NE(machine.streams.output.find("man kolla"), std::string::npos) << "a host's own audience by default";
}

// As GNU programs give it: the name and version alone on the first line,
// then the copyright and the licence.
TEST(InformationRequest, VersionGivesTheCopyrightAndTheLicenceAfterItsFirstLine)
{
    for (const Audience audience : {Audience::linuxUsers, Audience::windowsUsers}) {
        const std::string version = informationText(Information::version, audience);
        // The version macro is a string literal that the compiler joins with its neighbours. The
        // line feed directly after it makes sure that nothing else follows the version on the
        // first line.
        EXPECT_TRUE(version.starts_with("kolla " KOLLA_VERSION "\nCopyright (C) 2026 the kolla authors\nLicense MIT"))
            << version;
        EXPECT_NE(version.find("There is NO WARRANTY, to the extent permitted by law.\n"), std::string::npos);
        EXPECT_TRUE(version.ends_with("\n"));
    }
}

TEST(InformationRequest, EveryOtherCommandLineHoldsFileNames)
{
    struct Case {
        std::vector<std::string> arguments;
        int exitCode;
    };
    // The codes show how far each run got. A single word ends with 5 before any file matters,
    // "--version" in second place is looked for as a file and gives 53, and an empty first word is
    // a bad name, 64, whatever stands behind it.
    const Case cases[] = {
        {{"-h"}, 5},
        {{"-"}, 5},
        {{"--HELP"}, 5},
        {{" --help"}, 5},
        {{"a.txt", "--version"}, 53},
        {{"", "--help"}, 64},
        {{"-?"}, 5},
        {{"/?"}, 5},
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(::testing::PrintToString(entry.arguments));
        Machine machine;
        // Has to exist, so that the 53 in the table comes from the second name and not from the
        // first.
        machine.files.addFile("a.txt", "same\r\n");

        const ProgramResult result = machine.run(entry.arguments);

        EXPECT_EQ(result.exitCode, entry.exitCode);
        EXPECT_EQ(machine.streams.output, "");
        // The banner shows that the words were taken as an ordinary run, whose error came after
        // the screen was in use; a request for information draws nothing.
        EXPECT_EQ(machine.display.trimmedRow(4), "Kollatier 98! Jana Beispiel jana.beispiel@example.org");
    }
}

TEST(InformationRequest, AnswerThatCannotBeWrittenEndsWithADeviceError)
{
    Machine machine;
    // The version text itself is fine here; the failure lies in delivering it, and the run must
    // not report success for an answer that nobody received.
    machine.streams.outputFails = true;

    const ProgramResult result = machine.run({"--version"});

    EXPECT_EQ(result.exitCode, 57);
    EXPECT_EQ(machine.streams.error, "kolla: standard output: device I/O error (error 57)\n");
}

// Each run once with standard error elsewhere and once on the screen's
// terminal, where the line stands on a row of its own below the screen: a
// line break first when the run left the cursor within a row.
TEST(ErrorLine, RunThatEndsByAnErrorTellsScriptsWhy)
{
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        std::function<void(testing::FakeHostFiles&)> arrange;
        // The whole expected line with its line feed; empty for a run that ends without an error.
        std::string line;
        // True for a run that stops with the cursor beyond column 1, which decides whether a line
        // break has to come before the error line on a shared terminal.
        bool leavesCursorWithinRow = false;
    };
    // Names appear as typed and are quoted as a shell would need them: plain names stay bare, a
    // blank, wildcard or empty name gets single quotes, "it's x" becomes 'it'\''s x', and control
    // bytes use the $'...' form. The note on joined words appears when the second name is the one
    // that failed, and the pointer to the help when the failing name itself looks like a help
    // word.
    const Case cases[] = {
        {"typical run", {"a.txt", "b.txt"}, {}, ""},
        {"one name", {"a.txt"}, {}, "kolla: two file names are needed (error 5)\n"},
        {"missing file, as typed", {"A.txt", "Nope.TXT"}, {}, "kolla: Nope.TXT: file not found (error 53)\n"},
        {"missing directory", {"no/where.txt", "b.txt"}, {}, "kolla: no/where.txt: path not found (error 76)\n"},
        {"wildcard", {"a*.txt", "b.txt"}, {}, "kolla: 'a*.txt': bad file name (error 64)\n"},
        {"empty name", {"a.txt", ""}, {}, "kolla: '': bad file name (error 64)\n"},
        {"directory", {"texts", "b.txt"}, [](testing::FakeHostFiles& files) { files.addDirectory("texts"); },
            "kolla: texts: is a directory (error 75)\n"},
        {"device name with its colon", {"a.txt", "scrn:"}, {}, "kolla: scrn: bad file mode (error 54)\n"},
        {"printer", {"a.txt", "lpt3:x"}, {},
            "kolla: lpt3:x: the name of a printer device, which this host does not provide (error 54)\n"},
        {"report file refused", {"a.txt", "b.txt"},
            [](testing::FakeHostFiles& files) {
                // The existing report is read-only, so opening it for output fails; the error line
                // gives the report's own upper-case spelling, not that of the file found.
                files.addFile("ausgabe.txt", "");
                files.makeReadOnly("ausgabe.txt");
            },
            "kolla: AUSGABE.TXT: access denied (error 75)\n"},
        {"disk full", {"a.txt", "b.txt"}, [](testing::FakeHostFiles& files) { files.limitWrites("AUSGABE.TXT", 4); },
            "kolla: disk full (error 61)\n"},
        {"read fault", {"a.txt", "b.txt"}, [](testing::FakeHostFiles& files) { files.failRead("b.txt", 2); },
            "kolla: b.txt: disk media error (error 72)\n"},
        {"line too long", {"a.txt", "b.txt"},
            [](testing::FakeHostFiles& files) { files.addFile("b.txt", "ONE\r\n" + std::string(40'000, 'x')); },
            "kolla: b.txt: a line longer than 32,750 bytes: lines end at CR or CR LF, a lone LF is part of a line; " +
                std::string{conversionHelp(Audience::linuxUsers)} + " (error 15)\n"},
        {"close fault of the report", {"a.txt", "b.txt"},
            [](testing::FakeHostFiles& files) { files.failClose("AUSGABE.TXT"); },
            "kolla: AUSGABE.TXT: disk media error (error 72)\n"},
        {"fatal report", {"a.txt", "com2:x"}, {}, "kolla: com2:x: serial ports are not provided (error 244)\n", true},
        {"name with control bytes", {"a.txt", "\x1b[2J\nb.txt"}, {},
            "kolla: $'\\033[2J\\nb.txt': file not found (error 53)\n"},
        // The words after the first are one name by the DOS rule.
        {"words joined into the second name", {"a.txt", "b.txt", "c.txt"}, {},
            "kolla: 'b.txt c.txt': file not found; the words after the first name were joined into one name "
            "(error 53)\n"},
        {"joined name with a quote", {"a.txt", "it's", "x"}, {},
            "kolla: 'it'\\''s x': file not found; the words after the first name were joined into one name "
            "(error 53)\n"},
        {"joined name refused", {"a.txt", "b.txt", "*.txt"}, {},
            "kolla: 'b.txt *.txt': bad file name; the words after the first name were joined into one name "
            "(error 64)\n"},
        {"first of three words missing", {"nope.txt", "b.txt", "c.txt"}, {},
            "kolla: nope.txt: file not found (error 53)\n"},
        // Words that other programs take as a request for help are names.
        {"help word alone", {"-h"}, {}, "kolla: two file names are needed; for help: kolla --help (error 5)\n"},
        {"help word as a name", {"-H", "b.txt"}, {}, "kolla: -H: file not found; for help: kolla --help (error 53)\n"},
        {"help word with a wildcard", {"a.txt", "-?"}, {},
            "kolla: '-?': bad file name; for help: kolla --help (error 64)\n"},
        {"help word of another system", {"/?"}, {},
            "kolla: two file names are needed; for help: kolla --help (error 5)\n"},
        {"other name beside a help word", {"nope.txt", "-h"}, {}, "kolla: nope.txt: file not found (error 53)\n"},
        {"help word that names a file", {"a.txt", "-h"},
            [](testing::FakeHostFiles& files) {
                // Here the help word names a real file, so it opens like any other and the run
                // gets as far as writing its report.
                files.addFile("-h", "one\r\n");
                // Provokes an error after both files were opened. Without one there would be no
                // error line in which to see that the pointer to the help is absent.
                files.limitWrites("AUSGABE.TXT", 4);
            },
            "kolla: disk full (error 61)\n"},
    };
    for (const Case& entry : cases) {
        for (const bool onScreen : {false, true}) {
            SCOPED_TRACE(std::string(entry.name) + (onScreen ? ", standard error on the screen" : ""));
            Machine machine;
            // The first lines differ and the third has no partner, so the cases reach the report
            // unless an earlier error stops them. The arrangement runs afterwards and may replace
            // either file.
            machine.files.addFile("a.txt", "one\r\ntwo\r\nthree\r\n");
            machine.files.addFile("b.txt", "ONE\r\ntwo\r\n");
            // Most entries give no arrangement, and calling an empty std::function would throw.
            if (entry.arrange)
                entry.arrange(machine.files);
            machine.streams.errorOnScreen = onScreen;

            const ProgramResult result = machine.run(entry.arguments);

            // Column 1 means that the cursor already stands at the start of a row, where the error
            // line can begin as it is.
            const bool withinRow = machine.display.record.column != 1;
            EXPECT_EQ(withinRow, entry.leavesCursorWithinRow);
            // The extra line break needs both conditions. For "com2:x" on the screen's terminal
            // the text is a line feed followed by "kolla: com2:x: ..."; with standard error
            // elsewhere the same run gives the line alone.
            EXPECT_EQ(machine.streams.error, (onScreen && withinRow ? "\n" : "") + entry.line);
            // Ties the two signals together: a script sees a nonzero status exactly when there is
            // a line that explains it.
            EXPECT_EQ(result.exitCode == 0, entry.line.empty());
            EXPECT_EQ(machine.streams.output, "");
        }
    }
}

TEST(ErrorLine, LineTooLongTellsWhereEachSystemsUsersReadHowToConvert)
{
    // The error line tests build their expected text with this same function and would agree with
    // whatever it returned, so its content is checked here on its own.
    EXPECT_NE(conversionHelp(Audience::linuxUsers).find("YOUR OWN FILES in kolla(1)"), std::string_view::npos);
    EXPECT_NE(conversionHelp(Audience::windowsUsers).find("README.txt"), std::string_view::npos);
}

// Windows users are pointed to their own word for help.
TEST(ErrorLine, HelpWordPointsWindowsUsersToTheirHelp)
{
    // Neither "-?" nor "/h" is what Windows users' help answers to, so both are names. The first
    // is one name too few, the second a file that does not exist.
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"-?"}, "kolla: two file names are needed; for help: kolla /? (error 5)\n"},
        {{"/h", "b.txt"}, "kolla: /h: file not found; for help: kolla /? (error 53)\n"},
    };
    for (const auto& [words, line] : cases) {
        SCOPED_TRACE(::testing::PrintToString(words));
        Machine machine;
        // Present so that the missing file in the second case is "/h" itself, the name that earns
        // the pointer to the help.
        machine.files.addFile("b.txt", "two\r\n");
        machine.streams.errorOnScreen = false;

        const ProgramResult result = machine.run(words, {.audience = Audience::windowsUsers});

        EXPECT_EQ(machine.streams.error, line);
        EXPECT_NE(result.exitCode, 0);
    }
}

TEST(ErrorLine, BreakSaysNothing)
{
    for (const bool onScreen : {false, true}) {
        SCOPED_TRACE(onScreen ? "standard error on the screen" : "standard error elsewhere");
        Machine machine;
        machine.files.addFile("a.txt", "one\r\n");
        machine.files.addFile("b.txt", "two\r\n");
        machine.streams.errorOnScreen = onScreen;
        machine.breakHooks.requestBreakAtCheck(3);

        const ProgramResult result = machine.run({"a.txt", "b.txt"});

        // Confirms that the break did end the run; otherwise a comparison that simply succeeded
        // would leave standard error empty too.
        EXPECT_TRUE(result.endedByBreak);
        EXPECT_EQ(machine.streams.error, "");
    }
}

// A file that held LF bytes and not one CR is pointed out after a run that
// ended as planned, on a row of its own like the error line; the exit
// status stays 0.
TEST(LineFeedNotice, NamesEachFileThatHeldLineFeedsAndNoCarriageReturn)
{
    // Takes the name as it is to be shown, already quoted where that is needed, because the
    // quoting is part of what the cases check.
    const auto notice = [](const std::string& name) {
        return "kolla: " + name +
            ": lines end at CR or CR LF; this file has LF line ends only, so each LF is part of a line; " +
            std::string{conversionHelp(Audience::linuxUsers)} + "\n";
    };
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        std::string first;
        std::string second;
        std::string error;
    };
    // A single CR anywhere in the data is enough to silence the notice, even in agreeing lines
    // that were skipped. The byte 1Ah ends the data, so a line feed behind it does not count. Two
    // LF-only files give two notices in command line order, one file named twice gives one, and a
    // run ended by an error shows just its error line.
    const Case cases[] = {
        {"both LF only", {"a.txt", "b.txt"}, "one\ntwo\n", "one\nTWO\n", notice("a.txt") + notice("b.txt")},
        {"the second alone", {"a.txt", "b.txt"}, "one\r\ntwo\r\n", "one\nTWO\n", notice("b.txt")},
        {"one CR among the LF", {"a.txt", "b.txt"}, "one\ntwo\rthree\n", "one\r\n", ""},
        {"no line end at all", {"a.txt", "b.txt"}, "one", "two", ""},
        {"agreeing CR LF lines, skipped unread, before LF", {"a.txt", "b.txt"}, "same\r\nsame\r\nlast\n",
            "same\r\nsame\r\nlast\n", ""},
        {"LF after the end of the data", {"a.txt", "b.txt"}, "one\r\n", "two\x1a\n", ""},
        {"the same file twice", {"a.txt", "a.txt"}, "one\ntwo\n", "", notice("a.txt")},
        {"a name quoted as on the error line", {"a.txt", "\x1b[2Jb.txt"}, "one\r\n", "", notice("$'\\033[2Jb.txt'")},
        {"a run that an error ended", {"a.txt", "nope.txt"}, "one\ntwo\n", "",
            "kolla: nope.txt: file not found (error 53)\n"},
    };
    for (const Case& entry : cases) {
        for (const bool onScreen : {false, true}) {
            SCOPED_TRACE(std::string(entry.name) + (onScreen ? ", standard error on the screen" : ""));
            Machine machine;
            machine.files.addFile("a.txt", entry.first);
            machine.files.addFile("b.txt", entry.second);
            // Added for every case but named by one, whose escape byte must come out quoted in the
            // notice.
            machine.files.addFile("\x1b[2Jb.txt", "one\ntwo\n");
            machine.streams.errorOnScreen = onScreen;

            const ProgramResult result = machine.run(entry.arguments);

            // A notice leaves the status at 0. Only expected texts with "(error" in them belong to
            // runs that fail, so the table needs no separate column for the code.
            EXPECT_EQ(result.exitCode == 0, entry.error.find("(error") == std::string::npos);
            EXPECT_EQ(machine.streams.error, entry.error);
            EXPECT_EQ(machine.streams.output, "");
        }
    }
}

// A break at any check of the run, the last ones after the files were read
// included, says nothing; only the run that no break ends points them out.
TEST(LineFeedNotice, BreakAtAnyCheckSaysNothing)
{
    // Moves the break one check further with each round and has no fixed end, so the test keeps
    // covering every check when the number of checks in a run changes.
    for (int check = 1;; ++check) {
        SCOPED_TRACE("break at check " + std::to_string(check));
        // Stops the loop should every run report a break, which would otherwise go on for ever.
        ASSERT_LT(check, 1000) << "no run ended without a break";
        Machine machine;
        machine.files.addFile("a.txt", "one\ntwo\n");
        machine.files.addFile("b.txt", "one\nTWO\n");
        // Both files would earn a notice, so silence in a broken run is due to the break and not
        // to the data.
        machine.breakHooks.requestBreakAtCheck(check);

        const ProgramResult result = machine.run({"a.txt", "b.txt"});

        // The first run to finish unbroken has fewer checks than the number asked for, so all of
        // its checks were tried in the rounds before. Its notice proves that there was something
        // to suppress.
        if (!result.endedByBreak) {
            EXPECT_NE(machine.streams.error.find("kolla: a.txt: lines end at CR"), std::string::npos);
            break;
        }
        EXPECT_EQ(machine.streams.error, "");
    }
}

}  // namespace
}  // namespace kolla
