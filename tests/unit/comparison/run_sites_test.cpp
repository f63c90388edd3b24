// The numbers of the places where the comparison run calls a service, as the
// message of a fatal error shows them. They are fixed: a place keeps its
// number whatever moves around it in the code, and no two places share one.

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string_view>
#include <utility>

#include "comparison/run_sites.h"

namespace kolla {
namespace {

struct FixedSite {
    std::string_view name;
    std::uint32_t number;
};

// Every place with the number it has had since it was given; a new place is
// added here with a number that none had before.
constexpr FixedSite fixedSites[] = {
    {"banner", 1},
    {"commandLine", 2},
    {"openFirstInput", 3},
    {"openSecondInput", 4},
    {"openReport", 5},
    {"firstNameAsText", 6},
    {"secondNameAsText", 7},
    {"alignFirstName", 8},
    {"alignSecondName", 9},
    {"shownNames", 10},
    {"skipAgreeingLines", 11},
    {"firstAtEndBeforeRead", 12},
    {"readFirstLine", 13},
    {"secondAtEnd", 14},
    {"readSecondLine", 15},
    {"pairOnScreen", 16},
    {"pairInReport", 17},
    {"firstAtEndAfterPair", 18},
    {"endMessage", 19},
    {"closeFirstInput", 20},
    {"closeSecondInput", 21},
    {"closeReport", 22},
};

TEST(RunSites, EveryPlaceKeepsItsNumber)
{
    ASSERT_EQ(std::size(runSites), std::size(fixedSites));
    for (std::size_t index = 0; index < std::size(runSites); ++index) {
        SCOPED_TRACE(fixedSites[index].name);
        EXPECT_EQ(runSites[index].name, fixedSites[index].name);
        EXPECT_EQ(std::to_underlying(runSites[index].site), fixedSites[index].number);
    }
}

// 0 stands for no place at all, so the message would leave the number out.
TEST(RunSites, NumbersAreNeverZeroAndNeverShared)
{
    std::set<std::uint32_t> numbers;
    for (const RunSiteRow& row : runSites) {
        SCOPED_TRACE(row.name);
        EXPECT_NE(std::to_underlying(row.site), 0U);
        EXPECT_TRUE(numbers.insert(std::to_underlying(row.site)).second) << "shared";
    }
}

}  // namespace
}  // namespace kolla
