/*
 * Checks which directory entry a path resolves to when the letter case on disk may differ. Each
 * case fills a fake host with empty files, passes the resolver the typed name together with its
 * upper-cased spelling, and compares the path that comes back. The cases fix an order of
 * preference: the typed spelling, then the upper-cased one, then the first match in byte order,
 * decided afresh for each path component.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "fakes/fake_host_files.h"
#include "files/name_resolution.h"

namespace kolla::testing {
namespace {

// Folds only the bytes a to z, so code page letters such as 0x84 stay as they are. Clearing bit
// 0x20 turns 'a' (0x61) into 'A' (0x41).
std::string upperCased(std::string name)
{
    for (char& byte : name) {
        if (byte >= 'a' && byte <= 'z')
            byte = static_cast<char>(byte & ~0x20);
    }
    return name;
}

// The name is looked up as typed, beside its upper-cased spelling; the
// report file, whose name the program chooses, is looked up by the
// upper-cased spelling alone, as its typed name here.
struct ResolutionCase {
    const char* description;
    std::vector<std::string> files;
    std::string typed;
    // Components after the last one found keep their typed spelling: sub/missing/x beside Sub/x
    // gives Sub/missing/x.
    std::string resolved;
};

void PrintTo(const ResolutionCase& testCase, std::ostream* stream)
{
    *stream << testCase.description;
}

class NameResolutionTest : public ::testing::TestWithParam<ResolutionCase> {};

TEST_P(NameResolutionTest, FindsTheEntryThatTheNameStandsFor)
{
    FakeHostFiles host;
    for (const std::string& file : GetParam().files)
        host.addFile(file, "");
    EXPECT_EQ(resolveName(host, platform::codePage437CodeSet(), GetParam().typed, upperCased(GetParam().typed)),
        GetParam().resolved);
}

// The two first-match cases list the winning A.txt after another match; it comes first in byte
// order because 'A' is 0x41 and 'a' is 0x61.
INSTANTIATE_TEST_SUITE_P(Cases, NameResolutionTest,
    ::testing::Values(ResolutionCase{"lower-case file", {"a.txt"}, "A.TXT", "a.txt"},
        ResolutionCase{"the spelling typed wins over a decoy beside it", {"A.TXT", "a.txt"}, "a.txt", "a.txt"},
        ResolutionCase{"then the upper-cased spelling", {"A.TXT", "a.Txt"}, "a.txt", "A.TXT"},
        ResolutionCase{"an upper-cased name spelt exactly wins", {"a.txt", "A.TXT"}, "A.TXT", "A.TXT"},
        ResolutionCase{"the first match in byte order", {"a.txt", "a.TXT", "A.txt"}, "A.TXT", "A.txt"},
        ResolutionCase{"then the first match for a typed name", {"a.TXT", "A.txt", "b.txt"}, "a.txt", "A.txt"},
        ResolutionCase{"each component by its own rule", {"Sub/x.txt", "SUB/X.TXT", "sub/X.txt"}, "sub/x.txt",
            "sub/X.txt"},
        ResolutionCase{"each directory on the way", {"Sub/Inner/x.Txt"}, "SUB/INNER/X.TXT", "Sub/Inner/x.Txt"},
        ResolutionCase{"absolute path", {"/data/Report.txt"}, "/DATA/REPORT.TXT", "/data/Report.txt"},
        ResolutionCase{"dot directory", {"a.txt"}, "./A.TXT", "./a.txt"},
        ResolutionCase{"no match stays as typed", {"a.txt"}, "b.Txt", "b.Txt"},
        ResolutionCase{"a missing directory stays as typed", {"Sub/x"}, "sub/missing/x", "Sub/missing/x"},
        ResolutionCase{"a file is no directory", {"a.txt"}, "A.TXT/B", "a.txt/B"},
        ResolutionCase{"only ASCII letters fold", {"\x84x.txt", "\x8ey.txt"}, "\x84X.TXT", "\x84x.txt"},
        ResolutionCase{"code page letters of another case do not match", {"\x8ey.txt"}, "\x84Y.TXT", "\x84Y.TXT"}));

}  // namespace
}  // namespace kolla::testing
