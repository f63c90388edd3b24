// The Windows command line as the words after the program's name.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/windows/command_line.h"

namespace kolla::platform {
namespace {

TEST(CommandLine, WordsBecomeCodePage437)
{
    EXPECT_EQ(argumentsOf(L"kolla.exe alt.txt \"mit Blank.txt\" K\u00E4se.txt"),
        (std::vector<std::string>{"alt.txt", "mit Blank.txt", "K\x84se.txt"}));
    EXPECT_EQ(argumentsOf(L"kolla.exe"), std::vector<std::string>{});
    const auto refused = argumentsOf(L"kolla.exe alt.txt \u00C4neu\u20AC.txt");
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(),
        "\x8E"
        "neu?.txt");
}

}  // namespace
}  // namespace kolla::platform
