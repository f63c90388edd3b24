#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <system_error>

#include "output/number_format.h"

namespace kolla {
namespace {

std::string printed(float value)
{
    const std::optional<NumberText> text = formatPrintNumber(value);
    return text ? std::string(text->view()) : std::string("<no text>");
}

struct NumberCase {
    float value;
    const char* expected;
};

TEST(FormatPrintNumberTest, WritesSignDigitsAndTrailingBlank)
{
    const NumberCase cases[] = {
        // Zero of either sign.
        {0.0F, " 0 "},
        {-0.0F, " 0 "},
        // Whole numbers below 10,000,000 in full.
        {1.0F, " 1 "},
        {9.0F, " 9 "},
        {10.0F, " 10 "},
        {999'999.0F, " 999999 "},
        {9'999'999.0F, " 9999999 "},
        {-1.0F, "-1 "},
        // Seven digits from 10,000,000 on, so neighbours can print alike.
        {10'000'000.0F, " 1E+7 "},
        {10'000'004.0F, " 1E+7 "},
        {10'000'005.0F, " 1.000001E+7 "},
        {12'345'678.0F, " 1.234568E+7 "},
        {16'777'216.0F, " 1.677722E+7 "},
        {100'000'000.0F, " 1E+8 "},
        // Fractions: no zero before the point.
        {0.5F, " .5 "},
        {-0.5F, "-.5 "},
        {1.5F, " 1.5 "},
        {0.1F, " .1 "},
        {0.05F, " .05 "},
        {123.4567F, " 123.4567 "},
        {12'345.67F, " 12345.67 "},
        {0.0123456F, " .0123456 "},
        {0.0000001F, " .0000001 "},
        // More than seven places after the point take the exponent form.
        {0.01234567F, " 1.234567E-2 "},
        {0.000000015F, " 1.5E-8 "},
        // The 8th digit alone decides, half away from zero.
        {1'234'567.5F, " 1234568 "},
        {1'234'568.5F, " 1234569 "},
        {-1'234'568.5F, "-1234569 "},
        // Carries through all seven digits move the exponent.
        {0.00000001F, " 1E-8 "},
        {99'999'997'952.0F, " 1E+11 "},
        // The ends of the single-precision range; the longest texts.
        {3.4e38F, " 3.4E+38 "},
        {std::numeric_limits<float>::max(), " 3.402823E+38 "},
        {-1.234567e-20F, "-1.234567E-20 "},
        {-std::numeric_limits<float>::denorm_min(), "-1.401298E-45 "},
    };
    for (const NumberCase& testCase : cases) {
        SCOPED_TRACE(testing::Message() << "value " << testCase.value);
        EXPECT_EQ(printed(testCase.value), testCase.expected);
    }
}

TEST(FormatPrintNumberTest, InfinityAndNaNHaveNoText)
{
    for (const float value : {std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
             std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::quiet_NaN(),
             std::numeric_limits<float>::signaling_NaN()}) {
        EXPECT_FALSE(formatPrintNumber(value).has_value());
    }
}

// The text that a whole number from 0 to 16,777,216 must print as, worked
// out with integer arithmetic alone.
std::string_view expectedWholeNumberText(std::uint32_t number, std::array<char, 16>& buffer)
{
    std::size_t size = 0;
    const auto put = [&](std::string_view part) {
        for (const char character : part)
            buffer[size++] = character;
    };
    std::array<char, 10> digits{};
    const auto decimal = [&](std::uint32_t value) {
        return std::string_view(digits.data(), std::to_chars(digits.data(), digits.data() + digits.size(), value).ptr);
    };

    put(" ");
    if (number < 10'000'000U) {
        put(decimal(number));
    } else {
        // Eight digits: round half up to seven, then drop trailing zeros.
        std::uint32_t rounded = (number + 5) / 10;
        while (rounded % 10 == 0)
            rounded /= 10;
        const std::string_view significant = decimal(rounded);
        put(significant.substr(0, 1));
        if (significant.size() > 1) {
            put(".");
            put(significant.substr(1));
        }
        put("E+7");
    }
    put(" ");
    return {buffer.data(), size};
}

TEST(FormatPrintNumberPropertyTest, EveryWholeNumberTheCounterCanHold)
{
    std::array<char, 16> buffer{};
    int failures = 0;
    for (std::uint32_t number = 0; number <= 16'777'216U && failures < 10; ++number) {
        const std::string_view expected = expectedWholeNumberText(number, buffer);
        const std::optional<NumberText> text = formatPrintNumber(static_cast<float>(number));
        if (!text || text->view() != expected) {
            ++failures;
            ADD_FAILURE() << number << " printed as \"" << (text ? text->view() : "<no text>") << "\", expected \""
                          << expected << '"';
        }
    }
}

double parsed(std::string_view text)
{
    double value = 0.0;
    const std::from_chars_result result = std::from_chars(text.data(), text.data() + text.size(), value);
    EXPECT_TRUE(result.ec == std::errc{} && result.ptr == text.data() + text.size()) << '"' << text << '"';
    return value;
}

// The magnitude's digits 8 to 18, rounded, are exactly a half: the only case
// where rounding at the 8th digit may differ from rounding the exact value.
bool eighthDigitIsHalf(double magnitude)
{
    std::array<char, 32> digits{};
    std::to_chars(digits.data(), digits.data() + digits.size(), magnitude, std::chars_format::scientific, 17);
    return std::string_view(digits.data() + 8, 11) == "50000000000";
}

// What a well-formed number text must look like, or why it does not.
std::string shapeFault(std::string_view text, float value)
{
    if (text.size() < 3 || text.size() > 14)
        return "length";
    if (text.front() != (value < 0.0F ? '-' : ' ') || text.back() != ' ')
        return "sign or trailing blank";
    const std::string_view form = text.substr(1, text.size() - 2);
    if (form.find_first_not_of("0123456789.E+-") != std::string_view::npos)
        return "character";
    const std::string_view mantissa = form.substr(0, form.find('E'));
    if (mantissa.find('.') != std::string_view::npos && (mantissa.back() == '0' || mantissa.back() == '.'))
        return "point or trailing zero";
    if (mantissa.find_first_of("123456789") == std::string_view::npos)
        return "no significant digit";
    return {};
}

TEST(NumberFormatterTest, CountingUpGivesEveryWholeNumbersText)
{
    // Each number twice, as a reported pair prints it, over the counter's
    // whole range: the carries, the growth to a new digit and the change to
    // the exponent form at ten million.
    NumberFormatter formatter;
    std::array<char, 16> buffer{};
    int failures = 0;
    for (std::uint32_t number = 0; number <= 16'777'216U && failures < 10; ++number) {
        const std::string_view expected = expectedWholeNumberText(number, buffer);
        for (int time = 0; time < 2; ++time) {
            const std::optional<std::string_view> text = formatter.format(static_cast<float>(number));
            if (!text || *text != expected) {
                ++failures;
                ADD_FAILURE() << number << " printed as \"" << text.value_or("<no text>") << "\", expected \""
                              << expected << '"';
            }
        }
    }
}

TEST(NumberFormatterTest, AnySequenceGivesWhatEachValueAloneGives)
{
    const float infinity = std::numeric_limits<float>::infinity();
    const float values[] = {0.0F, -0.0F, 1.0F, 2.0F, 2.0F, 9.0F, 10.0F, 99.0F, 100.0F, 5.0F, 6.0F, -7.0F, -6.0F, 2.5F,
        3.5F, 9'999'999.0F, 10'000'000.0F, 10'000'001.0F, infinity, 4.0F, 5.0F, std::numeric_limits<float>::quiet_NaN(),
        6.0F, 0.0F, 1.0F, -infinity, 1e-3F, 1.001F};
    NumberFormatter formatter;
    for (const float value : values) {
        SCOPED_TRACE(value);
        const std::optional<NumberText> alone = formatPrintNumber(value);
        const std::optional<std::string_view> text = formatter.format(value);
        ASSERT_EQ(text.has_value(), alone.has_value());
        if (alone) {
            EXPECT_EQ(*text, alone->view());
        }
    }
}

TEST(FormatPrintNumberPropertyTest, RandomValuesParseBackToTheirSevenDigitRounding)
{
    std::mt19937 generator(20'240'229U);
    int failures = 0;
    for (int sample = 0; sample < 3'000'000 && failures < 10; ++sample) {
        const float value = std::bit_cast<float>(static_cast<std::uint32_t>(generator()));
        const std::optional<NumberText> text = formatPrintNumber(value);
        if (!std::isfinite(value)) {
            if (text)
                ++failures, ADD_FAILURE() << "text for a non-finite value: \"" << text->view() << '"';
            continue;
        }
        if (!text) {
            ++failures, ADD_FAILURE() << "no text for " << value;
            continue;
        }
        const std::string_view view = text->view();
        if (const std::string fault = shapeFault(view, value); !fault.empty()) {
            ++failures, ADD_FAILURE() << fault << ": \"" << view << "\" for " << value;
            continue;
        }

        // The correctly rounded seven digits, which the text must match
        // except that a half at the 8th digit goes away from zero.
        const double magnitude = std::fabs(static_cast<double>(value));
        std::array<char, 32> reference{};
        const std::to_chars_result written = std::to_chars(reference.data(), reference.data() + reference.size(),
            magnitude, std::chars_format::scientific, 6);
        const double expected = parsed(std::string_view(reference.data(), written.ptr));
        const double actual = parsed(view.substr(1, view.size() - 2));
        if (actual != expected && !(actual > expected && eighthDigitIsHalf(magnitude)))
            ++failures, ADD_FAILURE() << '"' << view << "\" for " << value << ", expected about " << expected;
    }
}

}  // namespace
}  // namespace kolla
