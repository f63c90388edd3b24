// The output file policy: how the report file is found, created and
// emptied, what is refused under its name, and the lock against a second run.

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <ostream>
#include <string>

#include "unit/files/files_test_support.h"

namespace kolla::testing {
namespace {

constexpr FileNumber input = 1;
const std::string reportName = "ausgabe.txt";

TEST_F(ReportFileTest, MissingReportFileIsCreatedUpperCasedAndEmpty)
{
    host.addFile("other.txt", "");
    table.openOutput(number, reportName);
    EXPECT_EQ(host.contents("AUSGABE.TXT"), "");
}

class ExistingReportTest : public ReportFileTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(ExistingReportTest, IsFoundWhateverItsLetterCaseAndEmptied)
{
    host.addFile(GetParam(), "an older report\r\n");
    table.openOutput(number, reportName);
    report.printText("new");

    EXPECT_EQ(host.contents(GetParam()), "new");
    EXPECT_EQ(host.exists("AUSGABE.TXT"), std::string{GetParam()} == "AUSGABE.TXT");
}

INSTANTIATE_TEST_SUITE_P(Spellings, ExistingReportTest, ::testing::Values("ausgabe.txt", "Ausgabe.Txt", "AUSGABE.TXT"));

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
    std::function<void(FakeHostFiles&)> arrange;
    int error;
    const char* cause;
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

    const auto error = errorOf([&] { table.openOutput(number, reportName); });

    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, GetParam().error);
    EXPECT_EQ(error->subject, "AUSGABE.TXT");
    EXPECT_EQ(error->cause, GetParam().cause);
    EXPECT_EQ(host.contents("elsewhere.txt"), "kept");
    EXPECT_FALSE(host.exists("elsewhere/new.txt"));
    EXPECT_EQ(host.openHandleCount(), 0U);
    EXPECT_EQ(errorCodeOf([&] { report.printText("x"); }), errors::badFileNumber);
}

const char* const symbolicLink = "a symbolic link, not used";

INSTANTIATE_TEST_SUITE_P(Refusals, ReportRefusalTest,
    ::testing::Values(RefusalCase{"symbolic link to a file",
                          [](FakeHostFiles& host) { host.addSymbolicLink("AUSGABE.TXT", "elsewhere.txt"); },
                          errors::accessDenied, symbolicLink},
        RefusalCase{"symbolic link in another letter case",
            [](FakeHostFiles& host) { host.addSymbolicLink("ausgabe.txt", "elsewhere.txt"); }, errors::accessDenied,
            symbolicLink},
        RefusalCase{"dangling symbolic link",
            [](FakeHostFiles& host) {
                host.addDirectory("elsewhere");
                host.addSymbolicLink("AUSGABE.TXT", "elsewhere/new.txt");
            },
            errors::accessDenied, symbolicLink},
        RefusalCase{"symbolic link planted between the lookup and the creation",
            [](FakeHostFiles& host) {
                host.addDirectory("elsewhere");
                host.beforeCreate("AUSGABE.TXT", [&host] { host.addSymbolicLink("AUSGABE.TXT", "elsewhere/new.txt"); });
            },
            errors::accessDenied, symbolicLink},
        RefusalCase{"a name that appears at every creation",
            [](FakeHostFiles& host) { host.failCreate("AUSGABE.TXT", EEXIST); }, errors::accessDenied,
            "its name keeps changing, not used"},
        RefusalCase{"symbolic link to a block device",
            [](FakeHostFiles& host) {
                host.addBlockDevice("/dev/sda", "disk");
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
                host.giveToAnotherUser("AUSGABE.TXT");
            },
            errors::accessDenied, "a FIFO of another user, not used"},
        RefusalCase{"another user's character device",
            [](FakeHostFiles& host) {
                host.addDevice("AUSGABE.TXT", "");
                host.giveToAnotherUser("AUSGABE.TXT");
            },
            errors::accessDenied, "a device of another user, not used"}));

TEST_F(ReportFileTest, OwnFifoAndDeviceAndAFileThatAppearedOnceAreUsed)
{
    host.addPipe("fifo", "", 1);
    host.addDevice("device", "");
    host.beforeCreate("AUSGABE.TXT", [this] {
        if (!host.exists("AUSGABE.TXT"))
            host.addFile("AUSGABE.TXT", "someone else's");
    });
    int next = number;
    for (const char* name : {"fifo", "device", "ausgabe.txt"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(errorCodeOf([&] { table.openOutput(static_cast<FileNumber>(next++), name); }), 0);
    }
    EXPECT_EQ(host.contents("AUSGABE.TXT"), "");
}

// Where opens keep other writers out, as on Windows, the open itself fails:
// what holds the file could be any program.
TEST_F(ReportFileTest, FileThatAnotherOpenKeepsFromWritersEndsWith70AndIsLeftAlone)
{
    host.opensExcludeOtherWriters = true;
    table.openOutput(number, reportName);
    report.printText("first");

    FileTable second{host};
    const auto error = errorOf([&] { second.openOutput(number, reportName); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, 70);
    EXPECT_EQ(error->subject, "AUSGABE.TXT");
    EXPECT_EQ(error->cause, "another run or program has the file open");
    EXPECT_EQ(host.openHandleCount(), 1U);
    EXPECT_EQ(host.contents("AUSGABE.TXT"), "first");
}

TEST_F(ReportFileTest, SecondTableOnTheSameFileEndsWith70AndLeavesTheFirstAlone)
{
    table.openOutput(number, reportName);
    report.printText("first");

    FileTable second{host};
    const auto error = errorOf([&] { second.openOutput(number, reportName); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, 70);
    EXPECT_EQ(error->subject, "AUSGABE.TXT");
    EXPECT_EQ(error->cause, "another run uses the file");
    report.printText(" run");
    EXPECT_EQ(host.contents("AUSGABE.TXT"), "first run");

    table.closeFile(number);
    EXPECT_EQ(errorCodeOf([&] { second.openOutput(number, reportName); }), 0);
    EXPECT_EQ(host.contents("AUSGABE.TXT"), "");
}

struct OpenOutputCase {
    const char* description;
    std::function<void(FakeHostFiles&)> arrange;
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
    EXPECT_FALSE(host.exists("AUSGABE.TXT"));
    EXPECT_EQ(host.openHandleCount(), 0U);
    if (host.exists("ausgabe.txt")) {
        EXPECT_EQ(host.contents("ausgabe.txt"), "kept");
    }
}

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
    EXPECT_EQ(errorCodeOf([&] { table.openOutput(input, reportName); }), errors::fileAlreadyOpen);
    EXPECT_FALSE(host.exists("AUSGABE.TXT"));
}

}  // namespace
}  // namespace kolla::testing
