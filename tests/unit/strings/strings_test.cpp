/*
 * Checks the string functions on counted byte strings, in which a zero byte is data like any other
 * and the bytes from 80h on are code page 437. Tables of cases drive most tests, with a trace that
 * names the failing row. Failures are checked by number through errorCodeOf: 5 for arguments that
 * mid refuses, 15 for a length outside the string limit.
 */
#include <gtest/gtest.h>

#include "support/error_code_of.h"

#include <compare>
#include <functional>
#include <string>
#include <string_view>

#include "errors/run_time_error.h"
#include "strings/strings.h"

namespace kolla {
namespace {

using namespace std::string_literals;

using kolla::testing::errorCodeOf;

TEST(LengthTest, CountsEveryByte)
{
    EXPECT_EQ(length(""), 0);
    // The s suffix keeps the literal's full length; as a plain C string it would end at the zero
    // byte and count 1 instead of 4.
    EXPECT_EQ(length("a\0b\xFF"s), 4);
    EXPECT_EQ(length(String(maxStringLength, 'x')), maxStringLength);
}

struct MidCase {
    int start;
    int count;
    std::string expected;
};

TEST(MidTest, TakesAtMostCountBytesFromStart)
{
    // The literal is split because a hex escape takes every hex digit that follows, so \x81 and c
    // together would be read as one number. The text has five bytes: a, 81h, c, 0 and e.
    const String text = "a\x81"
                        "c\0e"s;
    // Start 6 is just past the five bytes and gives an empty result, not an error. A count beyond
    // the end is cut: from 3, a count of 100 yields the three bytes left.
    const MidCase cases[] = {
        {1, 0, ""},
        {6, 0, ""},
        {6, 5, ""},
        {200, 5, ""},
        {3, 100, "c\0e"s},
        {1, 5, text},
        {2, 2,
            "\x81"
            "c"},
        {5, 1, "e"},
        {1, 32'767, text},
        {32'767, 32'767, ""},
    };
    for (const MidCase& testCase : cases) {
        SCOPED_TRACE(::testing::Message() << "start " << testCase.start << ", count " << testCase.count);
        EXPECT_EQ(mid(text, testCase.start, testCase.count), testCase.expected);
    }
    EXPECT_EQ(text,
        "a\x81"
        "c\0e"s);
}

TEST(MidTest, NegativeCountOrStartBelowOneRaisesIllegalFunctionCall)
{
    // Either bad argument raises the error by itself, even where the other would give an empty
    // result: {-5, 0} asks for no bytes and {6, -1} starts past the end.
    const MidCase cases[] = {{0, 1, ""}, {1, -1, ""}, {-5, 0, ""}, {6, -1, ""}, {-32'768, -32'768, ""}};
    for (const MidCase& testCase : cases) {
        SCOPED_TRACE(::testing::Message() << "start " << testCase.start << ", count " << testCase.count);
        EXPECT_EQ(errorCodeOf([&] { mid("abcde", testCase.start, testCase.count); }), 5);
    }
}

TEST(MidTest, EmptyStringGivesEmptyFromPositionOne)
{
    EXPECT_EQ(mid("", 1, 10), "");
    EXPECT_EQ(errorCodeOf([] { mid("", 0, 0); }), 5);
}

TEST(SpacesTest, GivesCountBlanks)
{
    for (const int count : {0, 1, 7, maxStringLength}) {
        SCOPED_TRACE(count);
        EXPECT_EQ(spaces(count), std::string(static_cast<std::size_t>(count), ' '));
    }
}

TEST(SpacesTest, CountOutsideTheStringLimitRaisesStringTooLong)
{
    // A negative count gives 15 here, unlike in mid, where it gives 5.
    for (const int count : {maxStringLength + 1, 32'767, -1, -32'768}) {
        SCOPED_TRACE(count);
        EXPECT_EQ(errorCodeOf([&] { spaces(count); }), 15);
    }
}

TEST(UpperCaseTest, ChangesLettersOnly)
{
    struct Case {
        std::string text;
        std::string expected;
    };
    const Case cases[] = {
        {"ausgabe.txt", "AUSGABE.TXT"},
        {"f\x81r", "F\x9AR"},  // für
        {"Stra\xE1"
         "e",
            "STRA\xE1"
            "E"},  // Straße keeps its sharp s
        {"0123 .,;- 9", "0123 .,;- 9"},
        {"", ""},
        {"a\0b"s, "A\0B"s},
    };
    for (const Case& testCase : cases) {
        EXPECT_EQ(upperCase(testCase.text), testCase.expected);
    }
}

TEST(UpperCaseTest, MapsEveryByteOfCodePage437)
{
    // The letters of code page 437 that have an upper-case form there.
    struct Pair {
        // Unsigned, so that 0x84 equals the loop's int 132; a signed char would hold a negative
        // value and never match.
        unsigned char lower;
        unsigned char upper;
    };
    const Pair accented[] = {{0x84, 0x8E}, {0x94, 0x99}, {0x81, 0x9A}, {0x82, 0x90}, {0xA4, 0xA5}, {0x86, 0x8F},
        {0x87, 0x80}};

    String allBytes;
    // The counter is an int because an unsigned char wraps from 255 to 0 and the loop would not
    // end.
    for (int byte = 0; byte < 256; ++byte)
        allBytes += static_cast<char>(byte);
    const String upper = upperCase(allBytes);
    ASSERT_EQ(upper.size(), 256U);

    for (int byte = 0; byte < 256; ++byte) {
        int expected = byte;
        if (byte >= 'a' && byte <= 'z')
            expected = byte - 'a' + 'A';
        for (const Pair& pair : accented)
            if (pair.lower == byte)
                expected = pair.upper;
        EXPECT_EQ(static_cast<unsigned char>(upper[static_cast<std::size_t>(byte)]), expected)
            << "byte " << std::hex << byte;
    }
}

TEST(ConcatTest, JoinsUpToTheStringLimit)
{
    // Two halves of 16,375 make 32,750 bytes, which still fit; the next test adds one byte and
    // gets error 15.
    const String half(16'375, 'a');
    const String other(16'375, '\xFF');
    const String joined = concat(half, other);
    ASSERT_EQ(joined.size(), 32'750U);
    EXPECT_EQ(joined.substr(0, 16'375), half);
    EXPECT_EQ(joined.substr(16'375), other);

    EXPECT_EQ(concat("", ""), "");
    EXPECT_EQ(concat("a.txt", spaces(3)), "a.txt   ");
    EXPECT_EQ(concat("", "\0x"s), "\0x"s);
}

TEST(ConcatTest, LongerResultRaisesStringTooLong)
{
    const String half(16'375, 'a');
    EXPECT_EQ(errorCodeOf([&] { concat(half, half + "b"); }), 15);
    EXPECT_EQ(errorCodeOf([&] { concat(String(maxStringLength, 'a'), "b"); }), 15);
    EXPECT_EQ(errorCodeOf([&] { concat("b", String(maxStringLength, 'a')); }), 15);
}

struct CompareCase {
    std::string first;
    std::string second;
    std::strong_ordering expected;
};

TEST(CompareTest, OrdersByUnsignedBytesThenLength)
{
    // 80h against 7Fh fails if bytes are compared as signed chars, where 80h is -128. The first
    // differing byte decides before length does, so "abd" is greater than the longer "abcz".
    const CompareCase cases[] = {
        {"abc", "abc", std::strong_ordering::equal},
        {"", "", std::strong_ordering::equal},
        {"abc", "abc ", std::strong_ordering::less},
        {"abc", "ABC", std::strong_ordering::greater},
        {"ab", "abc", std::strong_ordering::less},
        {"", "\0"s, std::strong_ordering::less},
        {"\x80", "\x7F", std::strong_ordering::greater},
        {"\xFF", "\x01", std::strong_ordering::greater},
        {"a\0c"s, "a\0b"s, std::strong_ordering::greater},
        {"abd", "abcz", std::strong_ordering::greater},
        {"x = 1", "x = 2", std::strong_ordering::less},
    };
    for (const CompareCase& testCase : cases) {
        SCOPED_TRACE(::testing::Message() << '"' << testCase.first << "\" against \"" << testCase.second << '"');
        EXPECT_EQ(compare(testCase.first, testCase.second), testCase.expected);
        // Comparing 0 with an ordering reverses it: less becomes greater and equal stays equal. So
        // each row also checks the swapped operands.
        EXPECT_EQ(compare(testCase.second, testCase.first), 0 <=> testCase.expected);
    }
}

}  // namespace
}  // namespace kolla
