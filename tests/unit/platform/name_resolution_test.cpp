/*
 * Checks how resolveName matches a name to the entries of a fake host when letter case differs.
 * Each row of the table gives the files, the name asked for and the spelling expected back, and
 * the one test body builds a fresh host for it.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "fakes/fake_host_files.h"
#include "platform/name_resolution.h"

namespace kolla::testing {
namespace {

struct ResolutionCase {
    const char* description;
    std::vector<std::string> files;
    std::string name;
    std::string resolved;
};

// GoogleTest finds this overload through the type's namespace and prints the description in place
// of the struct's raw bytes.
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
    EXPECT_EQ(platform::resolveName(host, GetParam().name, GetParam().name), GetParam().resolved);
}

INSTANTIATE_TEST_SUITE_P(Cases, NameResolutionTest,
    ::testing::Values(ResolutionCase{"lower-case file", {"a.txt"}, "A.TXT", "a.txt"},
        ResolutionCase{"an exact match wins", {"a.txt", "A.TXT"}, "A.TXT", "A.TXT"},
        ResolutionCase{"the first match in byte order", {"a.txt", "a.TXT", "A.txt"}, "A.TXT", "A.txt"},
        ResolutionCase{"each directory on the way", {"Sub/Inner/x.Txt"}, "SUB/INNER/X.TXT", "Sub/Inner/x.Txt"},
        ResolutionCase{"absolute path", {"/data/Report.txt"}, "/DATA/REPORT.TXT", "/data/Report.txt"},
        ResolutionCase{"dot directory", {"a.txt"}, "./A.TXT", "./a.txt"},
        ResolutionCase{"no match stays as given", {"a.txt"}, "B.TXT", "B.TXT"},
        ResolutionCase{"a missing directory stays as given", {"Sub/x"}, "SUB/MISSING/X", "Sub/MISSING/X"},
        ResolutionCase{"a file is no directory", {"a.txt"}, "A.TXT/B", "a.txt/B"},
        ResolutionCase{"only ASCII letters fold", {"\x84x.txt", "\x8ey.txt"}, "\x84X.TXT", "\x84x.txt"},
        ResolutionCase{"code page letters of another case do not match", {"\x8ey.txt"}, "\x84Y.TXT", "\x84Y.TXT"}));

}  // namespace
}  // namespace kolla::testing
