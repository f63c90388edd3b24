#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>
#include <vector>

#include "errors/error_reasons.h"
#include "files/system_errors.h"

namespace kolla {
namespace {

struct MappingCase {
    std::uint16_t dosError;
    int code;
};

class RunTimeCodeOfDosErrorTest : public ::testing::TestWithParam<MappingCase> {};

// The ends of the table and the rows that differ from their neighbours.
TEST_P(RunTimeCodeOfDosErrorTest, GivesTheRunTimeCode)
{
    EXPECT_EQ(runTimeCodeOfDosError(GetParam().dosError), GetParam().code);
}

INSTANTIATE_TEST_SUITE_P(Rows, RunTimeCodeOfDosErrorTest,
    ::testing::Values(MappingCase{0, 51}, MappingCase{1, 75}, MappingCase{2, 53}, MappingCase{3, 76},
        MappingCase{4, 67}, MappingCase{7, 241}, MappingCase{8, 7}, MappingCase{14, 68}, MappingCase{17, 74},
        MappingCase{18, 53}, MappingCase{19, 70}, MappingCase{21, 71}, MappingCase{28, 27}, MappingCase{31, 57},
        MappingCase{33, 70}, MappingCase{34, 75}, MappingCase{65535, 75}));

TEST(RunTimeCodeOfDosError, EveryCodeTheProgramRaisesHasAReasonOfItsOwn)
{
    // 1 is a code that nothing raises.
    const std::string_view general = reasonOf(1);
    std::vector<std::uint8_t> codes = {5, 6, 7, 11, 14, 15, 241, 242, 244};
    // Every code that a host error can become.
    for (std::uint16_t dosError = 0; dosError < 100; ++dosError)
        codes.push_back(runTimeCodeOfDosError(dosError));
    for (const std::uint8_t code : codes)
        EXPECT_NE(reasonOf(code), general) << "code " << int{code};
}

}  // namespace
}  // namespace kolla
