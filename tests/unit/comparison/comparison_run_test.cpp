// Whole runs whose report file fails on the way, on the in-memory host: the
// run ends with the error's code, and the report file keeps exactly what was
// written before the failure, whichever byte it struck.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "comparison/comparison_run.h"
#include "fakes/fake_host.h"
#include "support/bytes.h"

namespace kolla {
namespace {

using testing::FakeHostFiles;

const std::string firstFile = "one\r\nsame\r\nthree\r\n";
const std::string secondFile = "ONE\r\nsame\r\nTHREE\r\n";
const std::string firstPair = " 1  A.TXT: one\r\n 1  B.TXT: ONE\r\n";
const std::string fullReport = firstPair + " 3  A.TXT: three\r\n 3  B.TXT: THREE\r\n";

struct ProgramOnFakes : testing::FakeHost {
    ProgramOnFakes()
    {
        files.addFile("a.txt", firstFile);
        files.addFile("b.txt", secondFile);
    }

    ProgramResult operator()() { return run({"a.txt", "b.txt"}); }
};

TEST(ReportFaults, FullDiskEndsWith61AndKeepsEveryByteThatFitted)
{
    // Nothing fits, part of the first line, exactly the first pair, all but
    // the last byte: the disk may fill up anywhere.
    for (const std::size_t room : {std::size_t{0}, std::size_t{7}, firstPair.size(), fullReport.size() - 1}) {
        SCOPED_TRACE("room for " + std::to_string(room) + " bytes");
        ProgramOnFakes run;
        run.files.limitWrites("AUSGABE.TXT", room);

        const ProgramResult result = run();

        EXPECT_EQ(result.exitCode, 61);
        EXPECT_EQ(testing::Bytes{run.files.contents("AUSGABE.TXT")}, testing::Bytes{fullReport.substr(0, room)});
        EXPECT_EQ(run.files.openHandleCount(), 0U);
    }
}

TEST(ReportFaults, DiskFullJustAfterTheLastPairIsNoFailure)
{
    ProgramOnFakes run;
    run.files.limitWrites("AUSGABE.TXT", fullReport.size());

    EXPECT_EQ(run().exitCode, 0);
    EXPECT_EQ(run.files.contents("AUSGABE.TXT"), fullReport);
}

TEST(ReportFaults, HostFailuresEndWithTheirCode)
{
    struct Case {
        const char* description;
        void (FakeHostFiles::*inject)(const std::string&, int);
        int hostError;
        int exitCode;
        std::string report;
    };
    const Case cases[] = {
        // A device fault while writing is DOS's write fault.
        {"write error", &FakeHostFiles::failWrites, EIO, 72, ""},
        // The close comes after every pair was written.
        {"failing close", &FakeHostFiles::failClose, EIO, 72, fullReport},
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.description);
        ProgramOnFakes run;
        (run.files.*entry.inject)("AUSGABE.TXT", entry.hostError);

        const ProgramResult result = run();

        EXPECT_EQ(result.exitCode, entry.exitCode);
        if (run.files.exists("AUSGABE.TXT")) {
            EXPECT_EQ(run.files.contents("AUSGABE.TXT"), entry.report);
        }
        EXPECT_EQ(run.files.openHandleCount(), 0U);
    }
}

TEST(AddOnes, MatchesRepeatedSinglePrecisionAddition)
{
    for (const float start : {0.0F, 1.0F, 9'999'990.0F, 16'777'200.0F, 16'777'216.0F}) {
        for (const std::uint64_t count : {0U, 1U, 7U, 16U, 17U, 40U}) {
            float repeated = start;
            for (std::uint64_t step = 0; step < count; ++step)
                repeated += 1.0F;
            EXPECT_EQ(addOnes(start, count), repeated) << start << " + " << count;
        }
    }
}

}  // namespace
}  // namespace kolla
