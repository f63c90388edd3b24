/*
 * Checks how the words of a command line become one tail, and how words, audience and the host's
 * spelling report become a request. The tail is tested first by itself, in a parameterised table
 * and then at the length limit, because the request tests build on its joining and blank-dropping
 * rules. Requests are nested variants, so a helper flattens each into one line of text, and a
 * table entry compares that line with the expected one. The cases share no mutable state.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <cstddef>
#include <optional>
#include <ostream>
#include <string>
#include <variant>
#include <vector>

#include "comparison/command_line.h"
#include "errors/run_time_error.h"

namespace kolla {
namespace {

// The description serves twice, as the printed value and as the source of the test's name, so two
// entries must still differ after their punctuation and blanks have become underscores.
struct TailCase {
    const char* description;
    std::vector<std::string> arguments;
    std::string expected;
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of TailCase; without it a failure would print the struct's raw bytes.
void PrintTo(const TailCase& testCase, std::ostream* stream)
{
    *stream << testCase.description;
}

class CommandTailTest : public testing::TestWithParam<TailCase> {};

TEST_P(CommandTailTest, JoinsArgumentsAndDropsLeadingBlanks)
{
    EXPECT_EQ(commandTail(GetParam().arguments), GetParam().expected);
}

// The words are joined by one blank each, then blanks at the front are dropped: {"   ", " "} joins
// to five blanks and ends empty, while {"a.txt", " b.txt"} keeps both blanks in the middle. A tab
// is no blank here, so in " \ta.txt" the dropping stops before it.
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
        // Test names may hold letters, digits and underscores, so "bytes above 7Fh" becomes
        // bytes_above_7Fh. The cast matters because isalnum is undefined for a negative char.
        for (const char* character = info.param.description; *character != '\0'; ++character)
            name += std::isalnum(static_cast<unsigned char>(*character)) ? *character : '_';
        return name;
    });

// Gives 0 when nothing is thrown, so an expected code of 15 also proves that the call did throw.
// An exception of another type passes through and fails the test.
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
    // 16,000 bytes, the joining blank and 16,749 bytes make exactly 32,750, the longest tail
    // accepted.
    const std::vector<std::string> arguments{std::string(16'000, 'a'), std::string(16'749, 'b')};
    const String tail = commandTail(arguments);
    // The length is asserted first, so a wrong one ends the test before two texts of this size are
    // compared and printed.
    ASSERT_EQ(tail.size(), 32'750U);
    EXPECT_EQ(tail, arguments[0] + " " + arguments[1]);
}

TEST(CommandTailLimitTest, LeadingBlanksDoNotCountTowardsTheLimit)
{
    // The word is three bytes over the limit as typed, yet passes: the length that counts is the
    // one left after the leading blanks are gone.
    const std::vector<std::string> arguments{"   " + std::string(maxStringLength, 'x')};
    EXPECT_EQ(commandTail(arguments), std::string(maxStringLength, 'x'));
}

TEST(CommandTailLimitTest, LongerTailRaisesStringTooLong)
{
    // The joining blank is the byte that makes it one too many.
    EXPECT_EQ(tailErrorCode({std::string(16'000, 'a'), std::string(16'750, 'b')}), 15);
    EXPECT_EQ(tailErrorCode({std::string(100'000, 'a')}), 15);
    // Blanks at the end do count: the joining blank and the second word put this tail two bytes
    // over.
    EXPECT_EQ(tailErrorCode({std::string(maxStringLength, 'a'), " "}), 15);
}

// What a request asks for, as one line: the texts and the names readable
// in a failure message.
std::string described(const Request& request)
{
    if (const Information* information = std::get_if<Information>(&request))
        return *information == Information::help ? "help" : "version";
    // Both kinds of failure share one form, kind, code, subject in brackets, cause: "missing 5
    // [none] two file names are needed". An error without a subject shows as none.
    const auto error = [](const char* kind, const RunTimeError& failure) {
        return std::string(kind) + " " + std::to_string(failure.code) + " [" + failure.subject.value_or("none") + "] " +
            failure.cause;
    };
    if (const NameRefused* refusal = std::get_if<NameRefused>(&request))
        return error("refused", refusal->error);
    // std::get throws on any other alternative, so an unexpected kind of request fails the test
    // instead of being described wrongly.
    const Comparison& comparison = std::get<Comparison>(request);
    if (std::holds_alternative<BannerAlone>(comparison))
        return "banner alone";
    if (const NamesMissing* missing = std::get_if<NamesMissing>(&comparison))
        return error("missing", missing->error);
    const TwoNames& names = std::get<TwoNames>(comparison);
    return "names [" + names.first + "] [" + names.second + "]" + (names.secondJoined ? " joined" : "");
}

struct RequestCase {
    std::vector<std::string> words;
    platform::Audience audience;
    std::string asked;
    // Index, counted from 0, of the word that the host could not spell; empty when it could spell
    // them all.
    std::optional<std::size_t> unspellable = std::nullopt;
};

constexpr platform::Audience onLinux = platform::Audience::linuxUsers;
constexpr platform::Audience onWindows = platform::Audience::windowsUsers;

TEST(CommandLine, FirstWordAsksForInformationWhateverFollows)
{
    // The same word can change its meaning with the audience: "/?" is help for Windows users, but
    // on Linux it is one name too few when alone and the first name when b.txt follows.
    const RequestCase cases[] = {
        {{"--help"}, onLinux, "help"},
        {{"--version"}, onLinux, "version"},
        {{"--help", "--version"}, onLinux, "help"},
        {{"--version", "--help"}, onWindows, "version"},
        {{"--help", "a.txt"}, onLinux, "help"},
        {{"--version", ""}, onLinux, "version"},
        {{"/?"}, onWindows, "help"},
        {{"/?", "a.txt", "b.txt"}, onWindows, "help"},
        // Only the first word asks, and only as it is spelt.
        {{"a.txt", "--version"}, onLinux, "names [a.txt] [--version]"},
        {{" --help"}, onLinux, "missing 5 [none] two file names are needed"},
        {{"--HELP"}, onLinux, "missing 5 [none] two file names are needed"},
        {{"-h"}, onLinux, "missing 5 [none] two file names are needed"},
        {{"-?"}, onWindows, "missing 5 [none] two file names are needed"},
        {{"/?"}, onLinux, "missing 5 [none] two file names are needed"},
        {{"/?", "b.txt"}, onLinux, "names [/?] [b.txt]"},
    };
    for (const RequestCase& entry : cases) {
        SCOPED_TRACE(::testing::PrintToString(entry.words));
        EXPECT_EQ(described(readCommandLine({entry.words, entry.unspellable}, entry.audience)), entry.asked);
    }
}

TEST(CommandLine, EveryOtherCommandLineNamesTheFilesToCompare)
{
    // {"", ""} joins to a single blank, which is dropped, so the tail is empty and the banner
    // stands alone; {"", "b.txt"} leaves a tail and keeps its empty first name. Splitting "a.txt
    // b.txt" at the first blank leaves the other one in the second name.
    const RequestCase cases[] = {
        {{}, onLinux, "banner alone"},
        {{"  ", ""}, onLinux, "banner alone"},
        {{"", ""}, onLinux, "banner alone"},
        {{"", " "}, onWindows, "banner alone"},
        {{"a.txt", "b.txt"}, onLinux, "names [a.txt] [b.txt]"},
        // Two words are the names as given: the host kept a blank only
        // where the user quoted it.
        {{"  mit Blank.txt", "b c.txt"}, onWindows, "names [mit Blank.txt] [b c.txt]"},
        {{"", "b.txt"}, onLinux, "names [] [b.txt]"},
        // Any other tail is split at its first blank.
        {{"a.txt b.txt"}, onLinux, "names [a.txt] [b.txt]"},
        {{"a.txt  b.txt"}, onLinux, "names [a.txt] [ b.txt] joined"},
        {{"a.txt", "b.txt", "c.txt"}, onLinux, "names [a.txt] [b.txt c.txt] joined"},
        {{"a.txt b.txt c.txt"}, onLinux, "names [a.txt] [b.txt c.txt] joined"},
        {{"a.txt", "b.txt", ""}, onLinux, "names [a.txt] [b.txt ] joined"},
        {{"a.txt "}, onLinux, "names [a.txt] []"},
        {{"a.txt\tb.txt"}, onLinux, "missing 5 [none] two file names are needed"},
        {{"a.txt"}, onLinux, "missing 5 [none] two file names are needed"},
        {{std::string(maxStringLength, 'a'), "b.txt"}, onLinux, "missing 15 [none] "},
    };
    for (const RequestCase& entry : cases) {
        SCOPED_TRACE(::testing::PrintToString(entry.words));
        EXPECT_EQ(described(readCommandLine({entry.words, entry.unspellable}, entry.audience)), entry.asked);
    }
}

// A word that the host could not spell in code page 437 ends the run before
// anything is shown, unless the first word asks for information.
TEST(CommandLine, WordsThatOtherProgramsTakeAsHelpAreKnown)
{
    // Letter case does not matter here, unlike for the words that really ask for help. The second
    // list shows that the match is on the whole word: a trailing blank or an extra letter breaks
    // it.
    for (const char* word : {"-h", "-H", "-?", "-help", "--h", "/h", "/?", "/HELP"})
        EXPECT_TRUE(resemblesHelpRequest(word)) << word;
    for (const char* word : {"h", "-", "--help ", "-hx", "help", "a.txt", ""})
        EXPECT_FALSE(resemblesHelpRequest(word)) << word;
}

TEST(CommandLine, WordTheHostCouldNotSpellIsRefused)
{
    // The index decides, not the question mark: "/?" is accepted as a Linux name elsewhere when no
    // index is given. With index 0, the later "?x" goes unmentioned.
    const RequestCase cases[] = {
        {{"a.txt", "neu?.txt"}, onWindows, "refused 53 [neu?.txt] the name holds a character that code page 437 lacks",
            1},
        {{"?", "b.txt", "?x"}, onWindows, "refused 53 [?] the name holds a character that code page 437 lacks", 0},
        {{"--help", "neu?.txt"}, onWindows, "help", 1},
        {{"--version", "?"}, onWindows, "version", 1},
    };
    for (const RequestCase& entry : cases) {
        SCOPED_TRACE(::testing::PrintToString(entry.words));
        EXPECT_EQ(described(readCommandLine({entry.words, entry.unspellable}, entry.audience)), entry.asked);
    }
}

}  // namespace
}  // namespace kolla
