// The Windows command line as the words after the program's name.

#include <gtest/gtest.h>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "platform/windows/command_line_windows.h"

namespace kolla::platform {
namespace {

TEST(CommandLine, WordsBecomeCodePage437)
{
    const CommandLineWords words = argumentsOf(L"kolla.exe alt.txt \"mit Blank.txt\" K\u00E4se.txt");
    EXPECT_EQ(words.words, (std::vector<std::string>{"alt.txt", "mit Blank.txt", "K\x84se.txt"}));
    EXPECT_EQ(words.unspellable, std::nullopt);
    EXPECT_EQ(argumentsOf(L"kolla.exe").words, std::vector<std::string>{});
}

// Every word is handed over, so that a request for information in front
// of such a name is still answered; the first such word is marked.
TEST(CommandLine, WordWithACharacterCodePage437LacksIsSpeltWithAQuestionMark)
{
    const CommandLineWords words = argumentsOf(L"kolla.exe alt.txt \u00C4neu\u20AC.txt \u20AC");
    EXPECT_EQ(words.words,
        (std::vector<std::string>{"alt.txt",
            "\x8E"
            "neu?.txt",
            "?"}));
    EXPECT_EQ(words.unspellable, std::optional<std::size_t>{1});
}

}  // namespace
}  // namespace kolla::platform
