// Opening and closing input files, device names, devices, pipes, and the
// failures of each, against the in-memory host.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstddef>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "support/files_test_support.h"
#include "support/next_line.h"

namespace kolla::testing {
namespace {

// Each test fills an in-memory host with files, directories, devices or pipes, makes it fail where
// needed, and then drives a FileTable by file number. Results are checked from two sides: the
// lines or error codes the table gives, and what the host saw, such as open handles, closed paths
// and raw mode. An error code of 0 stands for a call that succeeded. After a failed open, atEnd
// serves as the probe: badFileNumber shows that the number was left free, while badFileMode would
// mean a record still holds it.
constexpr FileNumber first = 1;
constexpr FileNumber second = 2;
constexpr FileNumber report = 3;

class InputFileTest : public ::testing::Test {
protected:
    // Declared before the table because members are destroyed in reverse order: the table still
    // needs the host when it closes what a test left open.
    FakeHostFiles host;
    // The second argument is the block size. At 16 bytes a file of two short lines already spans
    // two blocks, which the read failure tests depend on.
    FileTable table{host, 16};
};

TEST_F(InputFileTest, NameIsFoundWhateverItsLetterCase)
{
    host.addFile("a.txt", "lower\r\n");
    host.addFile("Dir/B.Txt", "mixed\r\n");

    table.openInput(first, "A.txt");
    table.openInput(second, "dir/b.TXT");

    EXPECT_EQ(nextLine(table, first), "lower");
    EXPECT_EQ(nextLine(table, second), "mixed");
}

TEST_F(InputFileTest, NameIsCutAtItsFirstZeroByte)
{
    host.addFile("a.txt", "x");
    // The explicit length of 13 (5 for the name, 1 for the zero byte, 7 for the rest) keeps the
    // zero byte in the string; built from the literal alone it would end there and test nothing.
    table.openInput(first, std::string{"a.txt\0ignored", 13});
    EXPECT_EQ(nextLine(table, first), "x");
}

// One name and what opening it for input must give. atEndError counts only when openError is 0,
// and handlesOpen is the number of host handles held afterwards, which tells a keyboard record (0)
// from an ordinary file (1).
struct DeviceNameCase {
    const char* name;
    int openError;
    int atEndError;
    std::size_t handlesOpen;
};

// GoogleTest finds this by argument-dependent lookup and uses it to show the parameter in its
// messages, so it has to stay in the namespace of the type.
void PrintTo(const DeviceNameCase& testCase, std::ostream* stream)
{
    *stream << testCase.name;
}

class DeviceNameTest : public InputFileTest, public ::testing::WithParamInterface<DeviceNameCase> {};

TEST_P(DeviceNameTest, ReservedNamesAreDecidedBeforeTheHostIsAsked)
{
    // A file of each name exists, so that only the reserved name can fail.
    host.addFile(GetParam().name, "data");
    const int openError = errorCodeOf([&] { table.openInput(first, GetParam().name); });
    EXPECT_EQ(openError, GetParam().openError);
    if (openError == 0) {
        // An open that succeeds may still give a record that cannot be asked for its end: "KYBD:"
        // opens with 0 and then answers atEnd with badFileMode, while plain "KYBD" is a file
        // holding data and answers without error.
        EXPECT_EQ(errorCodeOf([&] { table.atEnd(first); }), GetParam().atEndError);
    }
    EXPECT_EQ(host.openHandleCount(), GetParam().handlesOpen);
}

// The names vary in letter case and in the text after the colon: "kybd:abc" must behave as "KYBD:"
// does. COM2: is set apart from the other refused devices by its own error code.
INSTANTIATE_TEST_SUITE_P(Names, DeviceNameTest,
    ::testing::Values(DeviceNameCase{"KYBD:", 0, errors::badFileMode, 0},
        DeviceNameCase{"kybd:abc", 0, errors::badFileMode, 0}, DeviceNameCase{"CONS:", errors::badFileMode, 0, 0},
        DeviceNameCase{"lpt1:", errors::badFileMode, 0, 0}, DeviceNameCase{"NULL:", errors::badFileMode, 0, 0},
        DeviceNameCase{"SCRN:x", errors::badFileMode, 0, 0}, DeviceNameCase{"COM2:X", errors::featureUnavailable, 0, 0},
        // Without the colon these are ordinary names.
        DeviceNameCase{"KYBD", 0, 0, 1}, DeviceNameCase{"CONS", 0, 0, 1}));

TEST_F(InputFileTest, KeyboardRecordGivesNoLineAndClosesWithoutTheHost)
{
    table.openInput(first, "KYBD:");
    EXPECT_EQ(errorCodeOf([&] { nextLine(table, first); }), errors::badFileMode);
    table.closeFile(first);
    EXPECT_TRUE(host.closedPaths().empty());
    // The change from badFileMode to badFileNumber is the proof that the close released the
    // number, since no host handle exists to be counted.
    EXPECT_EQ(errorCodeOf([&] { table.atEnd(first); }), errors::badFileNumber);
}

struct NameErrorCase {
    const char* description;
    std::string name;
    int error;
};

void PrintTo(const NameErrorCase& testCase, std::ostream* stream)
{
    *stream << testCase.description;
}

class BadNameTest : public InputFileTest, public ::testing::WithParamInterface<NameErrorCase> {};

TEST_P(BadNameTest, IsRefusedForInputAndOutput)
{
    // Gives the longest permitted name a file to find, so that its case ends with 0 and not with a
    // missing file. The case asks for it in small letters, which match the capitals here.
    host.addFile(std::string(host.pathLimit, 'A'), "");
    EXPECT_EQ(errorCodeOf([&] { table.openInput(first, GetParam().name); }), GetParam().error);
    // Needed for the one name that opens; for the refused names the number is not open and the
    // close does nothing.
    table.closeFile(first);
    EXPECT_EQ(errorCodeOf([&] { table.openOutput(report, GetParam().name); }), GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(Names, BadNameTest,
    ::testing::Values(NameErrorCase{"empty", "", errors::badFileName},
        NameErrorCase{"star", "*.TXT", errors::badFileName},
        NameErrorCase{"question mark", "A?.TXT", errors::badFileName},
        NameErrorCase{"longer than the host takes", std::string(FakeHostFiles::defaultPathLimit + 1, 'A'),
            errors::badFileName},
        NameErrorCase{"as long as the host takes", std::string(FakeHostFiles::defaultPathLimit, 'a'), 0}));

TEST_F(InputFileTest, ThePathLimitIsTheHosts)
{
    // "abcd.txt" has exactly 8 characters and opens, "abcde.txt" has 9. No file of the longer name
    // exists, so badFileName instead of fileNotFound also shows that the length is judged before
    // the lookup.
    host.pathLimit = 8;
    host.addFile("ABCD.TXT", "");
    table.openInput(first, "abcd.txt");
    EXPECT_EQ(errorCodeOf([&] { table.openInput(second, "abcde.txt"); }), errors::badFileName);
}

TEST_F(InputFileTest, BadNameIsReportedBeforeANumberAlreadyOpen)
{
    host.addFile("a.txt", "");
    table.openInput(first, "a.txt");
    // Both faults are present here, a bad name and a number in use; the name's error has to win.
    // The two calls after it have a good name and so reach the check of the number.
    EXPECT_EQ(errorCodeOf([&] { table.openInput(first, "*"); }), errors::badFileName);
    EXPECT_EQ(errorCodeOf([&] { table.openInput(first, "a.txt"); }), errors::fileAlreadyOpen);
    EXPECT_EQ(errorCodeOf([&] { table.openOutput(first, "a.txt"); }), errors::fileAlreadyOpen);
    EXPECT_EQ(host.openHandleCount(), 1U);
}

TEST_F(InputFileTest, NumberNotOpenIsRefusedAndClosingItIsNothing)
{
    EXPECT_EQ(errorCodeOf([&] { table.atEnd(first); }), errors::badFileNumber);
    EXPECT_EQ(errorCodeOf([&] { nextLine(table, first); }), errors::badFileNumber);
    EXPECT_EQ(errorCodeOf([&] { table.closeFile(first); }), 0);
}

TEST_F(InputFileTest, OutputFileCannotBeRead)
{
    table.openOutput(report, "ausgabe.txt");
    // badFileMode, not badFileNumber: the number is in use, but by a file opened for output.
    EXPECT_EQ(errorCodeOf([&] { table.atEnd(report); }), errors::badFileMode);
    EXPECT_EQ(errorCodeOf([&] { nextLine(table, report); }), errors::badFileMode);
}

// One way for an open to fail. With hostError 0 the name itself is at fault; otherwise the file
// exists and the host's open call reports that errno value, which must come out as error.
struct OpenFailureCase {
    const char* description;
    int hostError;  // 0: no fault injected
    const char* name;
    int error;
};

void PrintTo(const OpenFailureCase& testCase, std::ostream* stream)
{
    *stream << testCase.description;
}

class OpenFailureTest : public InputFileTest, public ::testing::WithParamInterface<OpenFailureCase> {};

TEST_P(OpenFailureTest, LeavesTheNumberFreeAndNothingOpen)
{
    host.addFile("a.txt", "A\r\n");
    host.addDirectory("folder");
    if (GetParam().hostError != 0)
        host.failOpen("a.txt", GetParam().hostError);

    EXPECT_EQ(errorCodeOf([&] { table.openInput(first, GetParam().name); }), GetParam().error);
    EXPECT_EQ(host.openHandleCount(), 0U);
    EXPECT_EQ(errorCodeOf([&] { table.atEnd(first); }), errors::badFileNumber);
}

// ENOENT for a file that is present stands for one that was found by name but gone when opened.
// EMFILE and ENFILE share one result, and EPROTO covers the fallback for errno values with no code
// of their own.
INSTANTIATE_TEST_SUITE_P(Failures, OpenFailureTest,
    ::testing::Values(OpenFailureCase{"missing file", 0, "b.txt", errors::fileNotFound},
        OpenFailureCase{"missing directory", 0, "nowhere/a.txt", errors::pathNotFound},
        OpenFailureCase{"a file where a directory should be", 0, "a.txt/b.txt", errors::pathNotFound},
        OpenFailureCase{"a directory", 0, "FOLDER", errors::accessDenied},
        OpenFailureCase{"vanished after its listing", ENOENT, "a.txt", errors::fileNotFound},
        OpenFailureCase{"no free handle", EMFILE, "a.txt", 67},
        OpenFailureCase{"system out of handles", ENFILE, "a.txt", 67},
        OpenFailureCase{"access refused", EACCES, "a.txt", errors::accessDenied},
        OpenFailureCase{"no memory in the host", ENOMEM, "a.txt", errors::outOfMemory},
        OpenFailureCase{"host error without a DOS counterpart", EPROTO, "a.txt", errors::deviceIoError}));

TEST_F(InputFileTest, FailingFirstReadFailsTheOpenAndClosesTheHandle)
{
    host.addFile("a.txt", "A\r\n");
    // The first block is read during openInput itself, so a fault in read 1 surfaces there and not
    // at the first line. The handle is open by then and must be given back.
    host.failRead("a.txt", 1);
    EXPECT_EQ(errorCodeOf([&] { table.openInput(first, "a.txt"); }), 72);
    EXPECT_EQ(host.openHandleCount(), 0U);
    EXPECT_EQ(errorCodeOf([&] { table.atEnd(first); }), errors::badFileNumber);
}

TEST_F(InputFileTest, ReadFailingMidFileFailsTheCallThatNeedsTheBlock)
{
    // Block size 16: the second read would bring bytes 16 to 23.
    host.addFile("a.txt", "0123456789\r\n0123456789\r\n");
    // Block 1 holds "0123456789", CR, LF and "0123". The first line comes wholly from it; the
    // second takes "0123", needs block 2 and fails. Only that one read fails, so the next call
    // gets "456789" from the same block.
    host.failRead("a.txt", 2);
    table.openInput(first, "a.txt");

    EXPECT_EQ(nextLine(table, first), "0123456789");
    EXPECT_EQ(errorCodeOf([&] { nextLine(table, first); }), 72);
    // What the failed call consumed is gone; reading goes on at the block
    // that could not be read.
    EXPECT_EQ(nextLine(table, first), "456789");
    EXPECT_TRUE(table.atEnd(first));
}

TEST_F(InputFileTest, RecordWithoutMemoryIsOutOfMemory)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer aborts on an impossible allocation";
#endif
    host.addFile("a.txt", "A\r\n");
    // The block size alone makes the buffer impossible to allocate, however small the file is.
    // This table shares the fixture's host, so the handle count below covers it.
    FileTable hugeBlocks{host, std::numeric_limits<std::size_t>::max() / 2};
    EXPECT_EQ(errorCodeOf([&] { hugeBlocks.openInput(first, "a.txt"); }), errors::outOfMemory);
    EXPECT_EQ(host.openHandleCount(), 0U);
}

TEST_F(InputFileTest, DeviceIsReadRawByteByByteUntilItsInputEnds)
{
    // The literal is split after \x1a because a hex escape takes in every hex digit that follows,
    // and the "ef" would become part of it.
    host.addDevice("/dev/tty",
        "ab\r\ncd\x1a"
        "ef\r\x1a");
    table.openInput(first, "/DEV/TTY");
    EXPECT_TRUE(host.inRawMode("/dev/tty"));

    // A device has no look-ahead: the LF after a CR starts the next line,
    // and a 1Ah is taken and lost.
    EXPECT_EQ(nextLine(table, first), "ab");
    EXPECT_EQ(nextLine(table, first), "\ncd");
    EXPECT_FALSE(table.atEnd(first));
    EXPECT_EQ(nextLine(table, first), "ef");
    // Still false although only a 1Ah is left, since atEnd does not look ahead. The next call
    // takes that 1Ah with no byte gathered before it and ends in inputPastEnd instead of an empty
    // line.
    EXPECT_FALSE(table.atEnd(first));
    EXPECT_EQ(errorCodeOf([&] { nextLine(table, first); }), errors::inputPastEnd);
    EXPECT_TRUE(table.atEnd(first));
    EXPECT_EQ(errorCodeOf([&] { nextLine(table, first); }), errors::inputPastEnd);

    table.closeFile(first);
    // Raw mode lasts only as long as the file is open; closing it must put the terminal back.
    EXPECT_FALSE(host.inRawMode("/dev/tty"));
}

// A terminal whose raw mode cannot be set would be read a line at a time,
// echoed: the open ends with the error instead, and leaves nothing open.
TEST_F(InputFileTest, DeviceWhoseRawModeIsRefusedFailsTheOpen)
{
    host.addDevice("/dev/tty", "ab\r\n");
    host.refuseRawMode("/dev/tty");
    EXPECT_EQ(errorCodeOf([&] { table.openInput(first, "/dev/tty"); }), 72);
    EXPECT_FALSE(host.inRawMode("/dev/tty"));
    EXPECT_EQ(host.openHandleCount(), 0U);
    EXPECT_EQ(errorCodeOf([&] { table.atEnd(first); }), errors::badFileNumber);
}

TEST_F(InputFileTest, DeviceWhoseInputEndsMidLineGivesThatLine)
{
    host.addDevice("/dev/tty", "abc");
    table.openInput(first, "/dev/tty");
    EXPECT_EQ(nextLine(table, first), "abc");
    // Without a CR or 1Ah the line could finish only by running into the end of the input, so the
    // end is already known here, unlike after a line closed by CR.
    EXPECT_TRUE(table.atEnd(first));
}

TEST_F(InputFileTest, PipeIsReadLikeADiskFileWithoutMovingBack)
{
    // Reads of two bytes split the CR LF pairs; the pipe refuses any seek
    // but one to where it stands.
    host.addPipe("/dev/fd/63", "a\r\nbc\r\ndef\r\n\x1a", 2);
    table.openInput(first, "/dev/fd/63");
    EXPECT_EQ(readAllLines(table, first), (std::vector<std::string>{"a", "bc", "def"}));
}

TEST_F(InputFileTest, CloseAllFilesClosesNewestFirst)
{
    host.addFile("a.txt", "");
    host.addFile("b.txt", "");
    table.openInput(first, "a.txt");
    table.openInput(second, "b.txt");
    table.openOutput(report, "ausgabe.txt");

    table.closeAllFiles();

    // The inputs appear under the names the host holds, the newly created output under its name in
    // capitals.
    EXPECT_EQ(host.closedPaths(), (std::vector<std::string>{"AUSGABE.TXT", "b.txt", "a.txt"}));
    EXPECT_EQ(errorCodeOf([&] { table.atEnd(first); }), errors::badFileNumber);
}

TEST_F(InputFileTest, CloseAllFilesStopsSilentlyAtTheFirstFailure)
{
    host.addFile("a.txt", "");
    host.addFile("b.txt", "");
    host.failClose("b.txt");
    table.openInput(first, "a.txt");
    table.openInput(second, "b.txt");

    table.closeAllFiles();

    // b.txt was opened last and so is closed first. Its failure ends the loop before a.txt is
    // reached, yet the path is recorded and its number is free.
    EXPECT_EQ(host.closedPaths(), (std::vector<std::string>{"b.txt"}));
    // True for an empty file that is still open; had it been closed, this call would fail with
    // badFileNumber.
    EXPECT_TRUE(table.atEnd(first));
    EXPECT_EQ(errorCodeOf([&] { table.atEnd(second); }), errors::badFileNumber);
}

TEST_F(InputFileTest, FailingCloseIsRaisedAndTheNumberIsFreeAllTheSame)
{
    host.addFile("a.txt", "A");
    host.failClose("a.txt");
    table.openInput(first, "a.txt");

    // Unlike closeAllFiles, closing a single number reports the host's failure. The handle and the
    // number are released regardless, so the same open succeeds again below.
    EXPECT_EQ(errorCodeOf([&] { table.closeFile(first); }), 72);
    EXPECT_EQ(host.openHandleCount(), 0U);
    EXPECT_EQ(errorCodeOf([&] { table.openInput(first, "a.txt"); }), 0);
}

TEST_F(InputFileTest, TableHandsBackWhatIsStillOpenWhenItGoes)
{
    host.addFile("a.txt", "");
    {
        FileTable leaving{host};
        leaving.openInput(first, "a.txt");
        // A keyboard record has no host handle, so the table's destructor must cope with a record
        // that has nothing to close as well as with the open file.
        leaving.openInput(second, "KYBD:");
    }
    EXPECT_EQ(host.openHandleCount(), 0U);
}

}  // namespace
}  // namespace kolla::testing
