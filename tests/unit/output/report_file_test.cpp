// The report file's channel: the bytes and write calls of its items, and
// its failures.

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "output/number_format.h"
#include "support/files_test_support.h"

namespace kolla::testing {
namespace {

// The tests open this lower-case name but ask the host for "AUSGABE.TXT", so they also rely on the
// name reaching the host in upper case.
const std::string reportName = "ausgabe.txt";

std::string numberText(float value)
{
    // value() throws for a number without a text, so callers pass finite values. The result is a
    // copy because the NumberText is a temporary that ends with this statement.
    return std::string{formatPrintNumber(value).value().view()};
}

TEST_F(ReportFileTest, EveryItemIsOneWriteOfItsBytesUnchangedAtOnce)
{
    // One text of 32,750 bytes: 6 that a text conversion could change or stop at (a lone line
    // feed, a tab, two bytes above 127, 0x1A), then 32,744 letters. It must arrive unchanged and
    // in a single write.
    const std::string line = std::string{"x\n\t\x80\xff\x1a", 6} + std::string(32'744, 'y');
    table.openOutput(number, reportName);

    // The report lines of a differing pair, the second line empty.
    const std::vector<std::function<void()>> items{[&] { report.printNumber(12.0F); }, [&] { report.printText(" "); },
        [&] { report.printText("A.TXT     "); }, [&] { report.printText(": "); }, [&] { report.printText(line); },
        [&] { report.endLine(); }, [&] { report.printNumber(12.0F); }, [&] { report.printText(" "); },
        [&] { report.printText("LONGER.TXT"); }, [&] { report.printText(": "); }, [&] { report.printText(""); },
        [&] { report.endLine(); }};
    // Entry n holds the bytes of items[n], so both lists must keep the same order and length.
    const std::vector<std::string> bytes{numberText(12.0F), " ", "A.TXT     ", ": ", line, "\r\n", numberText(12.0F),
        " ", "LONGER.TXT", ": ", "", "\r\n"};

    std::string expected;
    std::vector<std::size_t> expectedWrites;
    for (std::size_t item = 0; item < items.size(); ++item) {
        items[item]();
        expected += bytes[item];
        // An empty text makes no host write at all, not one of size 0, so the 12 items give 11
        // writes.
        if (!bytes[item].empty())
            expectedWrites.push_back(bytes[item].size());
        // Checking after each item, before any close, shows that nothing is held back in a buffer.
        ASSERT_EQ(host.contents("AUSGABE.TXT"), expected) << "after item " << item;
    }
    // Equal contents could still come from joined or split writes; the sizes rule that out.
    EXPECT_EQ(host.writeSizes("AUSGABE.TXT"), expectedWrites);

    table.closeFile(number);
    EXPECT_EQ(host.contents("AUSGABE.TXT"), expected);
}

// Each item is tried on a number that is not open and on one open for input; an error of 0 means
// that printing succeeds.
struct ItemCase {
    const char* description;
    std::function<void(ReportFile&)> print;
    int errorWhenNotOpen;
    int errorWhenInput;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ItemCase. It names the case in messages, where the default would dump the struct's bytes.
void PrintTo(const ItemCase& testCase, std::ostream* stream)
{
    *stream << testCase.description;
}

class ReportItemTest : public ReportFileTest, public ::testing::WithParamInterface<ItemCase> {};

TEST_P(ReportItemTest, NeedsAnOpenOutputFile)
{
    EXPECT_EQ(errorCodeOf([&] { GetParam().print(report); }), GetParam().errorWhenNotOpen);

    // The input file has to exist before it can be opened; the number is then valid and only its
    // mode is wrong.
    host.addFile("a.txt", "");
    table.openInput(number, "a.txt");
    EXPECT_EQ(errorCodeOf([&] { GetParam().print(report); }), GetParam().errorWhenInput);
}

INSTANTIATE_TEST_SUITE_P(Items, ReportItemTest,
    ::testing::Values(ItemCase{"text", [](ReportFile& to) { to.printText("x"); }, errors::badFileNumber,
                          errors::badFileMode},
        // An empty text is not written, so only the number is checked.
        ItemCase{"empty text", [](ReportFile& to) { to.printText(""); }, errors::badFileNumber, 0},
        ItemCase{"number", [](ReportFile& to) { to.printNumber(1.0F); }, errors::badFileNumber, errors::badFileMode},
        ItemCase{"line end", [](ReportFile& to) { to.endLine(); }, errors::badFileNumber, errors::badFileMode}));

TEST_F(ReportFileTest, NumberWithoutATextIsOverflow)
{
    table.openOutput(number, reportName);
    EXPECT_EQ(errorCodeOf([&] { report.printNumber(NAN); }), errors::overflow);
    EXPECT_EQ(errorCodeOf([&] { report.printNumber(INFINITY); }), errors::overflow);
    // The error comes before any byte is written, so the file stays empty.
    EXPECT_EQ(host.contents("AUSGABE.TXT"), "");
}

TEST_F(ReportFileTest, FullDiskKeepsTheBytesThatFit)
{
    // "abc" leaves room for 2 of the 5 bytes, so "defg" stores "de" and fails; the line end then
    // finds no room at all.
    host.limitWrites("AUSGABE.TXT", 5);
    table.openOutput(number, reportName);
    report.printText("abc");

    EXPECT_EQ(errorCodeOf([&] { report.printText("defg"); }), errors::diskFull);
    EXPECT_EQ(errorCodeOf([&] { report.endLine(); }), errors::diskFull);
    EXPECT_EQ(host.contents("AUSGABE.TXT"), "abcde");
}

TEST_F(ReportFileTest, DeviceTakingTooFewBytesIsADeviceError)
{
    // The same short write as on a full disk, but on a device: 2 of 3 bytes are taken and the
    // error is a different one.
    host.addDevice("/dev/lp0", "");
    host.limitWrites("/dev/lp0", 2);
    table.openOutput(number, "/dev/lp0");

    EXPECT_EQ(errorCodeOf([&] { report.printText("abc"); }), errors::deviceIoError);
    EXPECT_EQ(host.contents("/dev/lp0"), "ab");
}

TEST_F(ReportFileTest, WriteErrorIsAFault)
{
    host.failWrites("AUSGABE.TXT", EIO);
    table.openOutput(number, reportName);
    EXPECT_EQ(errorCodeOf([&] { report.endLine(); }), 72);
}

// Another program may write into the report file during the run; the close
// cuts the file right after the run's last byte, so it ends with the run's
// last line end whatever was added behind it.
TEST_F(ReportFileTest, CloseEndsTheFileRightAfterTheLastByteWritten)
{
    table.openOutput(number, reportName);
    report.printText("kept");
    report.endLine();
    // A second handle on the file the table still has open. Opening it keeps the contents, and
    // position 6 is just behind the 4 letters and the 2 bytes of the line end.
    const auto other = host.openForOutput("AUSGABE.TXT");
    ASSERT_TRUE(other);
    ASSERT_TRUE(host.seek(*other, 6));
    ASSERT_TRUE(host.write(*other, "written by another program"));
    ASSERT_TRUE(host.close(*other));
    ASSERT_EQ(host.contents("AUSGABE.TXT"), "kept\r\nwritten by another program");

    table.closeFile(number);
    EXPECT_EQ(host.contents("AUSGABE.TXT"), "kept\r\n");
}

TEST_F(ReportFileTest, FailingCloseIsRaisedAndTheNumberIsFreeAllTheSame)
{
    host.failClose("AUSGABE.TXT");
    table.openOutput(number, reportName);
    report.printText("kept");

    // The error is raised only after the number has been given up, so the last print meets a
    // number that is not open. The text was written when printed and survives the failed close.
    EXPECT_EQ(errorCodeOf([&] { table.closeFile(number); }), 72);
    EXPECT_EQ(host.contents("AUSGABE.TXT"), "kept");
    EXPECT_EQ(errorCodeOf([&] { report.printText("x"); }), errors::badFileNumber);
}

}  // namespace
}  // namespace kolla::testing
