// The output file policy: how the report file is found, created and
// emptied, what is refused under its name, and the lock against a second run.

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <ostream>
#include <string>
#include <utility>

#include "support/files_test_support.h"

namespace kolla::testing {
namespace {

constexpr FileNumber input = 1;
// Lower case, so that the tests can tell the name the run gives from AUSGABE.TXT, the spelling
// under which a new report is created.
const std::string reportName = "ausgabe.txt";

TEST_F(ReportFileTest, MissingReportFileIsCreatedUpperCasedAndEmpty)
{
    // An unrelated entry, so that the lookup has something to pass over before the file is
    // created.
    host.addFile("other.txt", "");
    table.openOutput(number, reportName);
    EXPECT_EQ(host.contents("AUSGABE.TXT"), "");
}

class ExistingReportTest : public ReportFileTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(ExistingReportTest, IsFoundWhateverItsLetterCaseAndEmptied)
{
    // Longer than the new text, so a file that was opened but not emptied would keep a tail behind
    // "new".
    host.addFile(GetParam(), "an older report\r\n");
    table.openOutput(number, reportName);
    report.printText("new");

    EXPECT_EQ(host.contents(GetParam()), "new");
    // The fake host keeps spellings apart, so a new AUSGABE.TXT created beside ausgabe.txt would
    // show here.
    EXPECT_EQ(host.exists("AUSGABE.TXT"), std::string{GetParam()} == "AUSGABE.TXT");
}

INSTANTIATE_TEST_SUITE_P(Spellings, ExistingReportTest, ::testing::Values("ausgabe.txt", "Ausgabe.Txt", "AUSGABE.TXT"));

// Both spellings exist with contents of their own, so the test sees which of the two was emptied
// and that the other was left alone.
TEST_F(ReportFileTest, ItsUpperCasedNameSpeltExactlyWinsOverTheNameTheRunGives)
{
    host.addFile("ausgabe.txt", "kept");
    host.addFile("AUSGABE.TXT", "an older report\r\n");
    table.openOutput(number, reportName);
    EXPECT_EQ(host.contents("AUSGABE.TXT"), "");
    EXPECT_EQ(host.contents("ausgabe.txt"), "kept");
}

// Whoever can write to the directory chooses what lies under the report's
// name; "elsewhere.txt" stands for any file of the user's, anywhere.
struct RefusalCase {
    const char* description;
    // Runs once elsewhere.txt exists, so a case can link to that file, or register hooks that fire
    // in the middle of the open.
    std::function<void(FakeHostFiles&)> arrange;
    int error;
    // The cases all expect accessDenied, so this text is what shows which of the checks refused
    // the file.
    const char* cause;
    // What stays under the report's name, where the case plants a file there.
    const char* leftUnderTheName = nullptr;
};

void PrintTo(const RefusalCase& testCase, std::ostream* stream)
{
    *stream << testCase.description;
}

class ReportRefusalTest : public ReportFileTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(ReportRefusalTest, EndsTheOpenWithItsCauseAndTouchesNothing)
{
    host.addFile("elsewhere.txt", "kept");
    GetParam().arrange(host);

    // errorOf hands the failure back as a value, so the state that the refused open left can be
    // examined afterwards.
    const auto error = errorOf([&] { table.openOutput(number, reportName); });

    // Fatal, because the lines below dereference the error.
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, GetParam().error);
    // The subject is the upper-cased name even where the entry on disk is spelt ausgabe.txt or
    // Ausgabe.txt.
    EXPECT_EQ(error->subject, "AUSGABE.TXT");
    EXPECT_EQ(error->cause, GetParam().cause);
    EXPECT_EQ(host.contents("elsewhere.txt"), "kept");
    // Would exist if the open had followed a dangling link and created its target.
    EXPECT_FALSE(host.exists("elsewhere/new.txt"));
    if (GetParam().leftUnderTheName != nullptr) {
        EXPECT_EQ(host.contents("AUSGABE.TXT"), GetParam().leftUnderTheName);
    }
    // Whatever was opened for the checks must be closed again on a refusal, including the handle
    // of a second attempt.
    EXPECT_EQ(host.openHandleCount(), 0U);
    // The number must stay free after a refusal: printing finds no file registered under it.
    EXPECT_EQ(errorCodeOf([&] { report.printText("x"); }), errors::badFileNumber);
}

// One cause for a link whatever it points to: a file, nothing, or a block device.
const char* const symbolicLink = "a symbolic link, not used";
const char* const plantedInStickyDirectory = "a file of another user in a sticky directory, not used";

// Another program puts a new file under the name each time the run has
// opened it, as if it swapped them between the open and the checks.
void replaceAfterEveryOpen(FakeHostFiles& host)
{
    // The hook fires at each open and is not used up by the first, so the second attempt meets a
    // new replacement too. That is what turns a retry into a refusal.
    host.afterOutputOpen("AUSGABE.TXT", [&host] {
        host.remove("AUSGABE.TXT");
        host.addFile("AUSGABE.TXT", "planted");
    });
}

INSTANTIATE_TEST_SUITE_P(Refusals, ReportRefusalTest,
    ::testing::Values(RefusalCase{"symbolic link to a file",
                          [](FakeHostFiles& host) { host.addSymbolicLink("AUSGABE.TXT", "elsewhere.txt"); },
                          errors::accessDenied, symbolicLink},
        RefusalCase{"symbolic link in another letter case",
            [](FakeHostFiles& host) { host.addSymbolicLink("ausgabe.txt", "elsewhere.txt"); }, errors::accessDenied,
            symbolicLink},
        RefusalCase{"dangling symbolic link",
            [](FakeHostFiles& host) {
                // The directory has to exist, so that following the link could really create
                // new.txt. Without it the test would pass merely because the path is missing.
                host.addDirectory("elsewhere");
                host.addSymbolicLink("AUSGABE.TXT", "elsewhere/new.txt");
            },
            errors::accessDenied, symbolicLink},
        RefusalCase{"symbolic link planted between the lookup and the creation",
            [](FakeHostFiles& host) {
                host.addDirectory("elsewhere");
                // Nothing lies under the name at the lookup, so the open goes on to create the
                // file. The link appears just before that, and a creation that followed links
                // would make elsewhere/new.txt.
                host.beforeCreate("AUSGABE.TXT", [&host] { host.addSymbolicLink("AUSGABE.TXT", "elsewhere/new.txt"); });
            },
            errors::accessDenied, symbolicLink},
        RefusalCase{"a name that appears at every creation",
            [](FakeHostFiles& host) { host.failCreate("AUSGABE.TXT", EEXIST); }, errors::accessDenied,
            "its name keeps changing, not used"},
        RefusalCase{"a name that appears at the first two creations only: looked up once more, not twice",
            [](FakeHostFiles& host) { host.failCreate("AUSGABE.TXT", EEXIST, 2); }, errors::accessDenied,
            "its name keeps changing, not used"},
        RefusalCase{"symbolic link to a block device",
            [](FakeHostFiles& host) {
                host.addBlockDevice("/dev/sda", "disk");
                // The cause expected is the link, not the block device behind it, so the link has
                // to be judged by itself and not by its target.
                host.addSymbolicLink("Ausgabe.txt", "/dev/sda");
            },
            errors::accessDenied, symbolicLink},
        RefusalCase{"hard link to another file",
            [](FakeHostFiles& host) { host.addHardLink("AUSGABE.TXT", "elsewhere.txt"); }, errors::accessDenied,
            "a file with more than one name (hard link), not used"},
        RefusalCase{"block device", [](FakeHostFiles& host) { host.addBlockDevice("ausgabe.txt", "disk"); },
            errors::accessDenied, "a block device, not used"},
        RefusalCase{"another user's FIFO",
            [](FakeHostFiles& host) {
                host.addPipe("AUSGABE.TXT", "", 1);
                // The owner makes the difference: OwnFifoAndDeviceAndAFileThatAppearedOnceAreUsed
                // sets up the same kind of FIFO without this call and opens it.
                host.giveToAnotherUser("AUSGABE.TXT");
            },
            errors::accessDenied, "a FIFO of another user, not used"},
        RefusalCase{"another user's character device",
            [](FakeHostFiles& host) {
                host.addDevice("AUSGABE.TXT", "");
                host.giveToAnotherUser("AUSGABE.TXT");
            },
            errors::accessDenied, "a device of another user, not used"},
        RefusalCase{"a second name, replaced by a new file after every open",
            [](FakeHostFiles& host) {
                // The hard link is gone from the name by the time of the checks, so the cause
                // expected is the changing name and not the second name of the file.
                host.addHardLink("AUSGABE.TXT", "elsewhere.txt");
                replaceAfterEveryOpen(host);
            },
            errors::accessDenied, "its name keeps changing, not used", "planted"},
        RefusalCase{"a name replaced after the first two opens only: taken once more, not twice",
            [](FakeHostFiles& host) {
                host.addFile("AUSGABE.TXT", "older");
                // The count lives in the closure, hence mutable. Opens 1 and 2 are followed by a
                // swap and a third would not be, so code that tried three times would succeed; the
                // refusal shows that two attempts are the limit.
                host.afterOutputOpen("AUSGABE.TXT", [&host, opens = 0]() mutable {
                    if (++opens <= 2) {
                        host.remove("AUSGABE.TXT");
                        host.addFile("AUSGABE.TXT", "planted");
                    }
                });
            },
            errors::accessDenied, "its name keeps changing, not used", "planted"},
        RefusalCase{"another user's file in a sticky directory that others write to",
            [](FakeHostFiles& host) {
                host.addFile("AUSGABE.TXT", "planted");
                host.giveToAnotherUser("AUSGABE.TXT");
                // The dot is the report's directory, since its name has no directory part. The
                // sharing is what refuses the file: the same owner passes in a directory that is
                // not sticky.
                host.shareStickyDirectory(".");
            },
            errors::accessDenied, plantedInStickyDirectory, "planted"},
        RefusalCase{"the administrator's FIFO in another user's sticky directory that others write to",
            [](FakeHostFiles& host) {
                host.addPipe("AUSGABE.TXT", "", 1);
                host.giveToAdministrator("AUSGABE.TXT");
                // With the sharing in place the cause expected is the sticky directory, not the
                // one that names a FIFO of another user.
                host.shareStickyDirectory(".");
            },
            errors::accessDenied, plantedInStickyDirectory}));

// What the checks pass: the report goes under the name, into a file of its
// own, and nothing else is touched.
struct UsedCase {
    const char* description;
    std::function<void(FakeHostFiles&)> arrange;
};

void PrintTo(const UsedCase& testCase, std::ostream* stream)
{
    *stream << testCase.description;
}

class UsedReportTest : public ReportFileTest, public ::testing::WithParamInterface<UsedCase> {};

// The counterpart of ReportRefusalTest: the same start, but here the open must succeed, if need be
// at its second attempt.
TEST_P(UsedReportTest, IsEmptiedAndWrittenAndNothingElseIsTouched)
{
    host.addFile("elsewhere.txt", "kept");
    GetParam().arrange(host);

    // 0 means that the open raised no error.
    EXPECT_EQ(errorCodeOf([&] { table.openOutput(number, reportName); }), 0);
    report.printText("new");

    EXPECT_EQ(host.contents("AUSGABE.TXT"), "new");
    // Counts most in the hard link case: there the first open reaches the bytes of elsewhere.txt,
    // so emptying the file before checking it would destroy them.
    EXPECT_EQ(host.contents("elsewhere.txt"), "kept");
    // The report's own handle. A second one would be the file of a first attempt, left open after
    // the name had moved on.
    EXPECT_EQ(host.openHandleCount(), 1U);
}

INSTANTIATE_TEST_SUITE_P(Checks, UsedReportTest,
    ::testing::Values(UsedCase{"own file in a sticky directory that others write to",
                          [](FakeHostFiles& host) {
                              host.addFile("AUSGABE.TXT", "older");
                              host.shareStickyDirectory(".");
                          }},
        UsedCase{"the directory owner's file in a sticky directory",
            [](FakeHostFiles& host) {
                host.addFile("AUSGABE.TXT", "older");
                // In a sticky directory the directory's owner is accepted beside the user of the
                // run, while another user's file is refused there.
                host.giveToDirectoryOwner("AUSGABE.TXT");
                host.shareStickyDirectory(".");
            }},
        UsedCase{"another user's file in a directory that is not sticky",
            [](FakeHostFiles& host) {
                host.addFile("AUSGABE.TXT", "older");
                // Without shareStickyDirectory the owner of a plain file does not matter; the
                // refusal cases hold the same file in a sticky directory.
                host.giveToAnotherUser("AUSGABE.TXT");
            }},
        UsedCase{"a second name, replaced by a new file once after the open",
            [](FakeHostFiles& host) {
                host.addHardLink("AUSGABE.TXT", "elsewhere.txt");
                host.afterOutputOpen("AUSGABE.TXT", [&host, replaced = false]() mutable {
                    // std::exchange returns the old flag and sets it, so the swap follows the
                    // first open alone. The second attempt finds the planted file still in place
                    // and uses it.
                    if (!std::exchange(replaced, true)) {
                        host.remove("AUSGABE.TXT");
                        host.addFile("AUSGABE.TXT", "planted");
                    }
                });
            }},
        UsedCase{"a name that leads once after the open to another volume's file under the same index",
            [](FakeHostFiles& host) {
                host.addFile("AUSGABE.TXT", "older");
                host.setIdentity("AUSGABE.TXT", 1, 7);
                host.afterOutputOpen("AUSGABE.TXT", [&host, replaced = false]() mutable {
                    if (!std::exchange(replaced, true)) {
                        host.remove("AUSGABE.TXT");
                        host.addFile("AUSGABE.TXT", "planted");
                        // Both files have index 7 and differ only in the volume, 1 against 2. A
                        // check of the index alone would take the new file for the one opened, and
                        // the report would go into a file that has lost its name.
                        host.setIdentity("AUSGABE.TXT", 2, 7);
                    }
                });
            }},
        UsedCase{"a name removed once after the open", [](FakeHostFiles& host) {
                     host.addFile("AUSGABE.TXT", "older");
                     // After the removal the name leads nowhere, so the open has to start over,
                     // and this time it creates AUSGABE.TXT.
                     host.afterOutputOpen("AUSGABE.TXT", [&host, removed = false]() mutable {
                         if (!std::exchange(removed, true))
                             host.remove("AUSGABE.TXT");
                     });
                 }}));

// A file is known by its volume and its index on that volume together.
TEST_F(ReportFileTest, AFileOfAnotherVolumeUnderAnInputsIndexIsNotThatInput)
{
    host.addFile("a.txt", "input\r\n");
    host.setIdentity("a.txt", 1, 7);
    host.addFile("AUSGABE.TXT", "older");
    host.setIdentity("AUSGABE.TXT", 2, 7);
    // The input stays open while the report is opened, so that its identity is there to be
    // compared.
    table.openInput(1, "a.txt");

    // If index 7 alone were compared, the report would be taken for the open input.
    EXPECT_EQ(errorCodeOf([&] { table.openOutput(number, reportName); }), 0);
    report.printText("new");

    EXPECT_EQ(host.contents("AUSGABE.TXT"), "new");
    EXPECT_EQ(host.contents("a.txt"), "input\r\n");
}

TEST_F(ReportFileTest, OwnFifoAndDeviceAndAFileThatAppearedOnceAreUsed)
{
    host.addPipe("fifo", "", 1);
    host.addDevice("device", "");
    // The file appears after a lookup that found nothing, so the creation meets it and the next
    // lookup finds it. The test for existence keeps a further firing from adding it again.
    host.beforeCreate("AUSGABE.TXT", [this] {
        if (!host.exists("AUSGABE.TXT"))
            host.addFile("AUSGABE.TXT", "someone else's");
    });
    // The files stay open through the loop, so each needs a number of its own, counted up from the
    // fixture's.
    int next = number;
    for (const char* name : {"fifo", "device", "ausgabe.txt"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(errorCodeOf([&] { table.openOutput(static_cast<FileNumber>(next++), name); }), 0);
    }
    // The file that appeared is emptied like one that was found at the first lookup.
    EXPECT_EQ(host.contents("AUSGABE.TXT"), "");
}

// A file that someone holds is left as it is: a second run, or another
// program by its lock, or, where opens keep other writers out as on
// Windows, any open of it; what holds it may go on writing.
struct HeldCase {
    const char* description;
    // Makes "first" the file's bytes and has it held, by the table or not.
    std::function<void(FakeHostFiles&, FileTable&, ReportFile&)> hold;
    const char* cause;
    // True where the test can go on writing through the holder and then close it; a lock of
    // another program has no such holder here.
    bool heldByTheTable;
};

void PrintTo(const HeldCase& testCase, std::ostream* stream)
{
    *stream << testCase.description;
}

class HeldReportTest : public ReportFileTest, public ::testing::WithParamInterface<HeldCase> {};

TEST_P(HeldReportTest, EndsWith70AndTouchesNothing)
{
    GetParam().hold(host, table, report);
    // Counted after the hold, since the holder may have a handle open; the failed open must come
    // back to this number.
    const std::size_t openHandles = host.openHandleCount();

    // A second table on the same host stands for a second run of the program.
    FileTable second{host};
    const auto error = errorOf([&] { second.openOutput(number, reportName); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, 70);
    EXPECT_EQ(error->subject, "AUSGABE.TXT");
    EXPECT_EQ(error->cause, GetParam().cause);
    EXPECT_EQ(host.openHandleCount(), openHandles);
    // The file may be emptied only once it is known to be free; otherwise the first run's text
    // would be gone although the second run was refused.
    EXPECT_EQ(host.contents("AUSGABE.TXT"), "first");
    if (!GetParam().heldByTheTable)
        return;

    // The holder's handle is undisturbed by the failed attempt, and its output goes on where it
    // stopped.
    report.printText(" run");
    EXPECT_EQ(host.contents("AUSGABE.TXT"), "first run");
    table.closeFile(number);
    // The same second table succeeds after the close, so its failure left neither the number nor
    // the file taken.
    EXPECT_EQ(errorCodeOf([&] { second.openOutput(number, reportName); }), 0);
    EXPECT_EQ(host.contents("AUSGABE.TXT"), "");
}

// The host goes unnamed but stays in the signature, so that the function can serve as a
// HeldCase::hold directly.
void openAndWriteFirst(FakeHostFiles&, FileTable& table, ReportFile& report)
{
    table.openOutput(ReportFileTest::number, reportName);
    report.printText("first");
}

INSTANTIATE_TEST_SUITE_P(Holders, HeldReportTest,
    ::testing::Values(HeldCase{"another run's lock", openAndWriteFirst, "another run or program has locked the file",
                          true},
        HeldCase{"an open, where opens keep other writers out",
            [](FakeHostFiles& host, FileTable& table, ReportFile& report) {
                // Set before the first open, because in this case the open itself keeps the second
                // run out.
                host.opensExcludeOtherWriters = true;
                openAndWriteFirst(host, table, report);
            },
            "another run or program has the file open", true},
        HeldCase{"a lock of another program",
            [](FakeHostFiles& host, FileTable&, ReportFile&) {
                host.addFile("AUSGABE.TXT", "first");
                host.lockElsewhere("AUSGABE.TXT");
            },
            "another run or program has locked the file", false}));

struct OpenOutputCase {
    const char* description;
    std::function<void(FakeHostFiles&)> arrange;
    // Given by each case, since some fail by the name alone: the missing directory, KYBD: and
    // LPT1:.
    const char* name;
    int error;
};

void PrintTo(const OpenOutputCase& testCase, std::ostream* stream)
{
    *stream << testCase.description;
}

class OpenOutputFailureTest : public ReportFileTest, public ::testing::WithParamInterface<OpenOutputCase> {};

TEST_P(OpenOutputFailureTest, CreatesAndChangesNothing)
{
    GetParam().arrange(host);
    EXPECT_EQ(errorCodeOf([&] { table.openOutput(number, GetParam().name); }), GetParam().error);
    // Also holds for the read-only file and the directory, whose names are spelt otherwise: no
    // upper-cased file may be created beside them as a way out.
    EXPECT_FALSE(host.exists("AUSGABE.TXT"));
    EXPECT_EQ(host.openHandleCount(), 0U);
    // Only the read-only case has a file of this spelling; its text shows that the failure came
    // before any emptying.
    if (host.exists("ausgabe.txt")) {
        EXPECT_EQ(host.contents("ausgabe.txt"), "kept");
    }
}

// Host errors come out as run-time codes: EROFS as 70, EMFILE as 67, ENOSPC as accessDenied. The
// device names differ from each other: KYBD: fails by its mode, LPT1: as unavailable.
INSTANTIATE_TEST_SUITE_P(Failures, OpenOutputFailureTest,
    ::testing::Values(OpenOutputCase{"read-only file",
                          [](FakeHostFiles& host) {
                              host.addFile("ausgabe.txt", "kept");
                              host.makeReadOnly("ausgabe.txt");
                          },
                          "ausgabe.txt", errors::accessDenied},
        OpenOutputCase{"a directory of that name", [](FakeHostFiles& host) { host.addDirectory("Ausgabe.txt"); },
            "ausgabe.txt", errors::accessDenied},
        OpenOutputCase{"missing directory", [](FakeHostFiles&) {}, "nowhere/ausgabe.txt", errors::pathNotFound},
        OpenOutputCase{"write-protected file system", [](FakeHostFiles& host) { host.failOpen("AUSGABE.TXT", EROFS); },
            "ausgabe.txt", 70},
        OpenOutputCase{"no free handle", [](FakeHostFiles& host) { host.failOpen("AUSGABE.TXT", EMFILE); },
            "ausgabe.txt", 67},
        OpenOutputCase{"no room for a new file", [](FakeHostFiles& host) { host.failOpen("AUSGABE.TXT", ENOSPC); },
            "ausgabe.txt", errors::accessDenied},
        OpenOutputCase{"keyboard", [](FakeHostFiles&) {}, "KYBD:", errors::badFileMode},
        OpenOutputCase{"printer", [](FakeHostFiles&) {}, "LPT1:", errors::featureUnavailable}));

TEST_F(ReportFileTest, OpenOutputOnANumberInUseIsRefused)
{
    host.addFile("a.txt", "");
    table.openInput(input, "a.txt");
    // The same number with another file name, so the clash is over the number. It must be noticed
    // before the report is created.
    EXPECT_EQ(errorCodeOf([&] { table.openOutput(input, reportName); }), errors::fileAlreadyOpen);
    EXPECT_FALSE(host.exists("AUSGABE.TXT"));
}

}  // namespace
}  // namespace kolla::testing
