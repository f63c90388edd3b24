/*
 * Checks how the program's arguments become one command tail: joined by single blanks, then
 * stripped of leading blanks, with every other byte kept. A table drives the ordinary cases
 * through one parameterized test, while separate tests probe the length limit, where a tail that
 * is too long raises a run-time error instead of being cut.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>
#include <vector>

#include "errors/run_time_error.h"
#include "strings/strings.h"

namespace kolla {
namespace {

struct TailCase {
    // Also becomes the test's name, so it must stay unique once its punctuation is replaced.
    const char* description;
    std::vector<std::string> arguments;
    std::string expected;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// TailCase.
void PrintTo(const TailCase& testCase, std::ostream* stream)
{
    *stream << testCase.description;
}

class CommandTailTest : public testing::TestWithParam<TailCase> {};

TEST_P(CommandTailTest, JoinsArgumentsAndDropsLeadingBlanks)
{
    EXPECT_EQ(commandTail(GetParam().arguments), GetParam().expected);
}

// Stripping follows joining: an empty first argument leaves " a.txt", which becomes "a.txt". A tab
// is no blank and stops the stripping.
INSTANTIATE_TEST_SUITE_P(Arguments, CommandTailTest,
    testing::Values(TailCase{"no arguments", {}, ""}, TailCase{"only blanks", {"   ", " "}, ""},
        TailCase{"one empty argument", {""}, ""}, TailCase{"one name", {"a.txt"}, "a.txt"},
        TailCase{"two names", {"a.txt", "b.txt"}, "a.txt b.txt"},
        TailCase{"blanks inside one argument", {"  a.txt  b.txt"}, "a.txt  b.txt"},
        TailCase{"argument starting with a blank", {"a.txt", " b.txt"}, "a.txt  b.txt"},
        TailCase{"empty first argument", {"", "a.txt"}, "a.txt"},
        TailCase{"tab between names", {"a.txt\tb.txt"}, "a.txt\tb.txt"},
        TailCase{"tab ends the leading blanks", {" \ta.txt", "b.txt"}, "\ta.txt b.txt"},
        TailCase{"trailing blank", {"a.txt", "b.txt "}, "a.txt b.txt "},
        TailCase{"letter case as typed", {"A.Txt", "B.tXt"}, "A.Txt B.tXt"},
        TailCase{"bytes above 7Fh", {"f\x81r.txt", "\xE1"}, "f\x81r.txt \xE1"}),
    [](const testing::TestParamInfo<TailCase>& info) {
        std::string name;
        // Test names allow only letters, digits and underscores, so "two names" becomes
        // "two_names". The cast keeps negative char values out of isalnum.
        for (const char* character = info.param.description; *character != '\0'; ++character)
            name += std::isalnum(static_cast<unsigned char>(*character)) ? *character : '_';
        return name;
    });

// Returns 0 when nothing is raised.
int tailErrorCode(const std::vector<std::string>& arguments)
{
    try {
        commandTail(arguments);
    } catch (const RunTimeError& error) {
        return error.code;
    }
    return 0;
}

TEST(CommandTailLimitTest, LongestTailIsKeptWhole)
{
    // 16,000 + 1 joining blank + 16,749 = 32,750 bytes.
    const std::vector<std::string> arguments{std::string(16'000, 'a'), std::string(16'749, 'b')};
    const String tail = commandTail(arguments);
    ASSERT_EQ(tail.size(), 32'750U);
    EXPECT_EQ(tail, arguments[0] + " " + arguments[1]);
}

TEST(CommandTailLimitTest, LeadingBlanksDoNotCountTowardsTheLimit)
{
    const std::vector<std::string> arguments{"   " + std::string(maxStringLength, 'x')};
    EXPECT_EQ(commandTail(arguments), std::string(maxStringLength, 'x'));
}

TEST(CommandTailLimitTest, LongerTailRaisesStringTooLong)
{
    // The joining blank is the byte that makes it one too many.
    EXPECT_EQ(tailErrorCode({std::string(16'000, 'a'), std::string(16'750, 'b')}), 15);
    EXPECT_EQ(tailErrorCode({std::string(100'000, 'a')}), 15);
    // Blanks at the end do count: the joining blank and the argument add two bytes.
    EXPECT_EQ(tailErrorCode({std::string(maxStringLength, 'a'), " "}), 15);
}

}  // namespace
}  // namespace kolla
