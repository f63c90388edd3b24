// How a whole run ends: exit status, report file and standard output, for the
// normal run and for each way a run can fail. The screen is invisible here;
// the screen tests run the binary inside tmux.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "e2e/detached_run.h"
#include "support/environment_variable.h"
#include "support/file_bytes.h"
#include "support/help_texts.h"
#include "support/information_requests.h"

namespace kolla::e2e {
namespace {

// Starts the real binary in a temporary directory and judges it from outside: the input files go
// in first, runDetached then runs the program there, and the checks compare the exit code, the
// output and the files left behind. What the directory holds before the start decides the outcome,
// so the writes must come before the run. A read that gives no value means that no such file
// exists, while an empty string means a file that was emptied. Several checks need a file system
// that tells letter cases apart. This text stands in for an older report, so that a run that
// touched it shows.
const std::string earlierReport = "left from an earlier run\r\n";

TEST(RunOutcome, TypicalRunReportsTheDifferingPairAndExitsZero)
{
    TemporaryDirectory directory;
    directory.write("a.txt", "x = 1\r\ndone\r\n");
    directory.write("b.txt", "x = 2\r\ndone\r\n");

    const DetachedResult result = runDetached(directory.path(), {"a.txt", "b.txt"});

    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.standardOutput, "");
    EXPECT_EQ(result.standardError, "");
    EXPECT_EQ(directory.read("AUSGABE.TXT"), " 1  A.TXT: x = 1\r\n 1  B.TXT: x = 2\r\n");
}

// The example pair the README walks through, and the report it shows byte
// for byte: code page 437 umlauts, and one agreeing line between the last
// two pairs, so that their numbers are 9 and 11.
TEST(RunOutcome, TheExamplePairGivesTheReportTheReadmeShows)
{
    TemporaryDirectory directory;
    directory.write("alt.txt", testing::fileBytes(std::filesystem::path(KOLLA_EXAMPLES) / "alt.txt"));
    directory.write("neu.txt", testing::fileBytes(std::filesystem::path(KOLLA_EXAMPLES) / "neu.txt"));
    const std::string expected = " 5  ALT.TXT: Milch, 2 Liter\r\n"
                                 " 5  NEU.TXT: Milch, 3 Liter\r\n"
                                 " 6  ALT.TXT: K\x84se: Gouda\r\n"
                                 " 6  NEU.TXT: K\x84se: Emmentaler\r\n"
                                 " 9  ALT.TXT: M\x81sli\r\n"
                                 " 9  NEU.TXT: Tee\r\n"
                                 " 11  ALT.TXT: Bitte bis Samstag erledigen.\r\n"
                                 " 11  NEU.TXT: Bitte bis Freitag erledigen.\r\n";
    // Checks the literal itself before the program runs. A hex escape takes in every hex digit
    // that follows it, so an edit that put a letter from a to f behind one would change the bytes;
    // here an s ends both.
    ASSERT_EQ(expected.size(), 241U);

    const DetachedResult result = runDetached(directory.path(), {"alt.txt", "neu.txt"});

    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.standardError, "");
    EXPECT_EQ(directory.read("AUSGABE.TXT"), expected);
}

TEST(RunOutcome, TwoArgumentsAreTheTwoNamesBlanksIncluded)
{
    TemporaryDirectory directory;
    directory.write("my file.txt", "x = 1\r\n");
    directory.write("b.txt", "x = 2\r\n");

    const DetachedResult result = runDetached(directory.path(), {"my file.txt", "b.txt"});

    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.standardError, "");
    // The shorter label is padded to the longer one, so that the colons line up: B.TXT has 5
    // characters and gets 6 blanks to match the 11 of MY FILE.TXT.
    EXPECT_EQ(directory.read("AUSGABE.TXT"), " 1  MY FILE.TXT: x = 1\r\n 1  B.TXT      : x = 2\r\n");
}

TEST(RunOutcome, FailuresEndWithTheirCodeAndLeaveTheReportFileAlone)
{
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        int exitCode;
        // Without a terminal, standard error tells scripts the reason.
        std::string standardError;
    };
    // The order of the program's checks shows in the codes. "missing.txt " leaves the second name
    // empty, yet ends with 53 for the first name; only with a.txt, which exists, does the empty
    // second name give 64. A run without names is no failure and ends with 0.
    const Case cases[] = {
        {"no names", {}, 0, ""},
        {"one name only", {"a.txt"}, 5, "kolla: two file names are needed (error 5)\n"},
        {"first name missing", {"missing.txt", "b.txt"}, 53, "kolla: missing.txt: file not found (error 53)\n"},
        {"second name missing", {"a.txt", "Missing.Txt"}, 53, "kolla: Missing.Txt: file not found (error 53)\n"},
        {"directory of the path missing", {"nowhere/a.txt", "b.txt"}, 76,
            "kolla: nowhere/a.txt: path not found (error 76)\n"},
        {"second name empty after the only blank", {"a.txt", ""}, 64, "kolla: '': bad file name (error 64)\n"},
        {"the only blank the last byte of one argument", {"missing.txt "}, 53,
            "kolla: missing.txt: file not found (error 53)\n"},
        {"first name a directory", {"folder", "b.txt"}, 75, "kolla: folder: is a directory (error 75)\n"},
        {"second name a directory", {"a.txt", "folder/"}, 75, "kolla: folder/: is a directory (error 75)\n"},
        {"serial port as second name", {"a.txt", "com2:x"}, 244,
            "kolla: com2:x: serial ports are not provided (error 244)\n"},
        {"output-only device as first name", {"cons:", "b.txt"}, 54, "kolla: cons: bad file mode (error 54)\n"},
        {"printer as second name", {"a.txt", "lpt1:"}, 54,
            "kolla: lpt1: the name of a printer device, which this host does not provide (error 54)\n"},
        {"single word that only looks like an option", {"-h"}, 5,
            "kolla: two file names are needed; for help: kolla --help (error 5)\n"},
        {"name that only looks like an option", {"-?", "b.txt"}, 64,
            "kolla: '-?': bad file name; for help: kolla --help (error 64)\n"},
        {"words after the first joined into the second name", {"a.txt", "b.txt", "extra.txt"}, 53,
            "kolla: 'b.txt extra.txt': file not found; the words after the first name were joined into one name "
            "(error 53)\n"},
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.name);
        // A new directory for each entry, so that a report changed by one run cannot make the next
        // entry fail or pass.
        TemporaryDirectory directory;
        directory.write("a.txt", "same\r\n");
        directory.write("b.txt", "other\r\n");
        // Written in lower case so that the last two checks differ: one finds the old text
        // changed, the other finds a second report created beside it in capitals.
        directory.write("ausgabe.txt", earlierReport);
        // Needed by the two entries that name a directory; without it they would end as names not
        // found.
        std::filesystem::create_directory(directory.path() / "folder");

        const DetachedResult result = runDetached(directory.path(), entry.arguments);

        EXPECT_TRUE(result.exited);
        EXPECT_EQ(result.exitCode, entry.exitCode);
        EXPECT_EQ(result.standardOutput, "");
        EXPECT_EQ(result.standardError, entry.standardError);
        EXPECT_EQ(directory.read("ausgabe.txt"), earlierReport);
        EXPECT_FALSE(directory.read("AUSGABE.TXT").has_value());
    }
}

// A name that holds bytes a terminal acts on, or bytes of no character of
// the locale's set, is quoted as a shell takes it back: the line on standard
// error stays one line that only shows. So is one with a blank, which a
// shell would split.
TEST(RunOutcome, HostileNamesAreQuotedOnStandardError)
{
    struct Case {
        const char* locale;
        std::string name;
        std::string shown;
    };
    // The doubled backslashes stand for single ones in the expected text, so the byte 7f is shown
    // as the four characters \177. The bytes c2 9b are valid UTF-8 but encode a control character,
    // and 81 alone is no valid UTF-8, so both are quoted. The ü passes unquoted in C.UTF-8 and is
    // quoted byte by byte in C, where c3 bc becomes \303\274.
    const Case cases[] = {
        {"C.UTF-8", "\x1b]2;TITLE\a\x1b[2J", "$'\\033]2;TITLE\\a\\033[2J'"},
        {"C.UTF-8", "x\nkolla: forged", "$'x\\nkolla: forged'"},
        {"C.UTF-8", "del\x7f", "$'del\\177'"},
        {"C.UTF-8", "csi\xc2\x9b", "$'csi\\302\\233'"},
        {"C.UTF-8", "dos\x81.txt", "$'dos\\201.txt'"},
        {"C.UTF-8", "m\xc3\xbcsli.txt", "m\xc3\xbcsli.txt"},
        {"C", "m\xc3\xbcsli.txt", "$'m\\303\\274sli.txt'"},
        {"C", "name with a blank.txt", "'name with a blank.txt'"},
    };
    // One directory serves the whole table, since none of the names exists in it. The second file
    // does exist, so the error can only concern the first name.
    TemporaryDirectory directory;
    directory.write("b.txt", "x\r\n");
    for (const Case& entry : cases) {
        SCOPED_TRACE(std::string(entry.locale) + ": " + entry.shown);
        // Must be a named object: a temporary would be destroyed at the end of this statement,
        // before the run starts.
        const testing::EnvironmentVariable locale("LC_ALL", entry.locale);

        const DetachedResult result = runDetached(directory.path(), {entry.name, "b.txt"});

        EXPECT_EQ(result.exitCode, 53);
        EXPECT_EQ(result.standardError, "kolla: " + entry.shown + ": file not found (error 53)\n");
    }
}

TEST(RunOutcome, HelpAndVersionGoToStandardOutputAndTouchNoFile)
{
    for (const testing::InformationRequest& entry : testing::informationRequests) {
        SCOPED_TRACE(::testing::PrintToString(entry.words));
        TemporaryDirectory directory;
        directory.write("ausgabe.txt", earlierReport);

        const DetachedResult result = runDetached(directory.path(), entry.words);

        EXPECT_TRUE(result.exited);
        EXPECT_EQ(result.exitCode, 0);
        // Compares only the beginning, as the table holds just the start of an answer. An output
        // shorter than that start is compared whole and fails, without an exception.
        EXPECT_EQ(result.standardOutput.substr(0, entry.answerStart.size()), entry.answerStart);
        // For help the full text is known and compared as well. front() requires that no entry of
        // the table has an empty word list.
        if (entry.words.front() == "--help") {
            EXPECT_EQ(result.standardOutput, testing::linuxHelp);
        }
        EXPECT_EQ(result.standardError, "");
        EXPECT_EQ(directory.read("ausgabe.txt"), earlierReport);
        EXPECT_FALSE(directory.read("AUSGABE.TXT").has_value());
    }
}

// Arguments that hold nothing but blanks are no names: the banner alone,
// as without arguments; a single name is one name too few.
TEST(RunOutcome, NoNamesCreateNoReportFile)
{
    struct Case {
        std::vector<std::string> arguments;
        int exitCode;
    };
    TemporaryDirectory directory;
    // The last entry names a file that does not exist here and still ends with 5 instead of 53:
    // the number of names is checked before any file is looked up.
    for (const Case& entry : {Case{{}, 0}, Case{{"", ""}, 0}, Case{{"", " "}, 0}, Case{{"a.txt"}, 5}}) {
        SCOPED_TRACE(::testing::PrintToString(entry.arguments));
        const DetachedResult result = runDetached(directory.path(), entry.arguments);
        EXPECT_TRUE(result.exited);
        EXPECT_EQ(result.exitCode, entry.exitCode);
        // The directory is shared by the entries, so a file left by one run would also fail the
        // entries after it.
        EXPECT_TRUE(std::filesystem::is_empty(directory.path()));
    }
}

TEST(RunOutcome, ReportFileThatCannotBeOpenedEndsWithItsCode)
{
    TemporaryDirectory directory;
    directory.write("a.txt", "same\r\n");
    directory.write("b.txt", "other\r\n");
    // A directory in the report's place makes the open for writing fail for every user, even the
    // superuser, whom mere file permissions would not stop.
    std::filesystem::create_directory(directory.path() / "AUSGABE.TXT");

    const DetachedResult result = runDetached(directory.path(), {"a.txt", "b.txt"});

    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.exitCode, 75);
    EXPECT_TRUE(std::filesystem::is_directory(directory.path() / "AUSGABE.TXT"));
}

TEST(RunOutcome, IdenticalFilesEmptyAnEarlierReport)
{
    TemporaryDirectory directory;
    directory.write("a.txt", "one\r\ntwo\r\n");
    directory.write("b.txt", "one\r\ntwo\r\n");
    directory.write("Ausgabe.Txt", earlierReport);

    const DetachedResult result = runDetached(directory.path(), {"a.txt", "b.txt"});

    EXPECT_EQ(result.exitCode, 0);
    // An empty string, not a missing value: the old report is cut to nothing but stays under the
    // name and letter case it had.
    EXPECT_EQ(directory.read("Ausgabe.Txt"), "");
    EXPECT_FALSE(directory.read("AUSGABE.TXT").has_value());
}

TEST(RunOutcome, NamesTypedInAnotherLetterCaseFindTheFilesAndTheLowerCaseReport)
{
    TemporaryDirectory directory;
    std::filesystem::create_directory(directory.path() / "Sub");
    directory.write("Sub/Alt.Txt", "same\r\nold\r\n");
    directory.write("neu.txt", "same\r\nnew\r\n");
    directory.write("ausgabe.txt", earlierReport);

    const DetachedResult result = runDetached(directory.path(), {"SUB/ALT.TXT", "Neu.Txt"});

    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.standardError, "");
    // The label shows the path as typed, in capitals, not the spelling on disk. SUB/ALT.TXT has 11
    // characters, so NEU.TXT with 7 gets 4 blanks.
    EXPECT_EQ(directory.read("ausgabe.txt"), " 2  SUB/ALT.TXT: old\r\n 2  NEU.TXT    : new\r\n");
    EXPECT_FALSE(directory.read("AUSGABE.TXT").has_value());
}

// Only the head of the second file is read; its size must not keep it out.
TEST(RunOutcome, SecondFileOverFourGibibytesIsComparedLikeAnyOther)
{
    TemporaryDirectory directory;
    directory.write("a.txt", "same\r\nold\r\n");
    const std::filesystem::path large = directory.write("large.txt", "same\r\nnew\r\n");
    // Makes the size 4,294,967,303 bytes, the added part reading as zeros. Cut to 32 bits the size
    // would be 7, which ends after the n of "new", so a narrowed size would show in the report.
    // The shift needs the wide type, as 32 places are too many for a 32-bit int.
    std::filesystem::resize_file(large, (std::uintmax_t{1} << 32) + 7);

    const DetachedResult result = runDetached(directory.path(), {"a.txt", "large.txt"});

    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.standardError, "");
    EXPECT_EQ(directory.read("AUSGABE.TXT"), " 2  A.TXT    : old\r\n 2  LARGE.TXT: new\r\n");
}

TEST(RunOutcome, TenMillionthLineIsNumberedInExponentForm)
{
    TemporaryDirectory directory;
    std::string lines;
    // The loop appends 9,999,999 lines of 3 bytes, 29,999,997 in all, so the string never has to
    // grow and copy itself.
    lines.reserve(30'000'000);
    // Stops one short of ten million, so that the line added to each file below is number
    // 10,000,000, the only one that differs.
    for (int line = 1; line < 10'000'000; ++line)
        lines += "x\r\n";
    directory.write("a.txt", lines + "first\r\n");
    directory.write("b.txt", lines + "second\r\n");

    const DetachedResult result = runDetached(directory.path(), {"a.txt", "b.txt"});

    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(directory.read("AUSGABE.TXT"), " 1E+7  A.TXT: first\r\n 1E+7  B.TXT: second\r\n");
}

}  // namespace
}  // namespace kolla::e2e
