// Any 32-bit pattern through the number formatter: the text is short, made of
// the allowed characters only, has the shape of exactly one of the three
// forms, the right one, and reads back as the value rounded to seven digits.

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "output/number_format.h"

namespace {

[[noreturn]] void fail(const char* what, float value, std::string_view text)
{
    std::fprintf(stderr, "%s: %a gives \"%.*s\"\n", what, static_cast<double>(value), static_cast<int>(text.size()),
        text.data());
    std::abort();
}

bool isDigit(char character)
{
    return character >= '0' && character <= '9';
}

// Significant digits without leading or trailing zeros and the power of ten
// of the last of them: the decimal value is digits times 10^lastPower.
struct Decimal {
    std::string digits;
    int lastPower = 0;

    bool operator==(const Decimal&) const = default;
};

enum class Form { whole, fraction, exponent };

struct Expected {
    Decimal decimal;
    Form form = Form::whole;
};

// Rounding from the rules: the exact value to 18 significant digits (the C
// library rounds to nearest, ties to even), then cut to 7, raised by one unit
// when the 8th digit is 5 or more.
Expected expectedFor(float magnitude)
{
    char exact[40];
    std::snprintf(exact, sizeof exact, "%.17e", static_cast<double>(magnitude));
    std::string digits;
    digits.push_back(exact[0]);
    digits.append(exact + 2, 17);
    int exponent = std::atoi(std::strchr(exact, 'e') + 1) + 1;  // as 0.d1d2... times 10^exponent

    std::string seven = digits.substr(0, 7);
    if (digits[7] >= '5') {
        int position = 6;
        while (position >= 0 && seven[static_cast<std::size_t>(position)] == '9')
            seven[static_cast<std::size_t>(position--)] = '0';
        if (position >= 0) {
            ++seven[static_cast<std::size_t>(position)];
        } else {
            seven = "1000000";
            ++exponent;
        }
    }
    const std::size_t significant = seven.find_last_not_of('0') + 1;
    Expected expected;
    expected.decimal.digits = seven.substr(0, significant);
    expected.decimal.lastPower = exponent - static_cast<int>(significant);
    const int last = expected.decimal.lastPower;
    if (last >= 0 && exponent <= 7)
        expected.form = Form::whole;
    else if (last < 0 && -last <= 7)
        expected.form = Form::fraction;
    else
        expected.form = Form::exponent;
    return expected;
}

Decimal normalised(std::string digits, int lastPower)
{
    const std::size_t first = digits.find_first_not_of('0');
    if (first == std::string::npos)
        return {"0", 0};
    digits.erase(0, first);
    while (digits.back() == '0') {
        digits.pop_back();
        ++lastPower;
    }
    return {digits, lastPower};
}

// Reads the form between the sign and the trailing blank, checking its
// shape; nothing when it has none of the three shapes.
std::optional<std::pair<Decimal, Form>> parsed(std::string_view body)
{
    if (body.empty())
        return std::nullopt;
    const std::size_t mark = body.find('E');
    if (mark != std::string_view::npos) {
        // d, then .ddd when more digits follow, E, a sign, 1 or 2 digits.
        const std::string_view mantissa = body.substr(0, mark);
        const std::string_view power = body.substr(mark + 1);
        if (mantissa.empty() || !isDigit(mantissa[0]) || mantissa[0] == '0')
            return std::nullopt;
        std::string digits{mantissa.substr(0, 1)};
        if (mantissa.size() > 1) {
            if (mantissa[1] != '.' || mantissa.size() < 3 || mantissa.back() == '0')
                return std::nullopt;
            for (const char character : mantissa.substr(2)) {
                if (!isDigit(character))
                    return std::nullopt;
                digits.push_back(character);
            }
        }
        if (power.size() < 2 || power.size() > 3 || (power[0] != '+' && power[0] != '-') || power[1] == '0')
            return std::nullopt;
        int value = 0;
        for (const char character : power.substr(1)) {
            if (!isDigit(character))
                return std::nullopt;
            value = value * 10 + (character - '0');
        }
        const int exponent = power[0] == '-' ? -value : value;
        return std::pair{normalised(digits, exponent - static_cast<int>(digits.size()) + 1), Form::exponent};
    }
    const std::size_t point = body.find('.');
    if (point == std::string_view::npos) {
        // Digits with no leading zero.
        if (body[0] == '0')
            return std::nullopt;
        for (const char character : body) {
            if (!isDigit(character))
                return std::nullopt;
        }
        return std::pair{normalised(std::string{body}, 0), Form::whole};
    }
    // Digits (none, or not starting with 0), a point, digits not ending in 0.
    const std::string_view before = body.substr(0, point);
    const std::string_view after = body.substr(point + 1);
    if ((!before.empty() && before[0] == '0') || after.empty() || after.back() == '0')
        return std::nullopt;
    for (const char character : std::string{before} + std::string{after}) {
        if (!isDigit(character))
            return std::nullopt;
    }
    return std::pair{normalised(std::string{before} + std::string{after}, -static_cast<int>(after.size())),
        Form::fraction};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::uint32_t bits = 0;
    std::memcpy(&bits, data, std::min(size, sizeof bits));
    const float value = std::bit_cast<float>(bits);

    const std::optional<kolla::NumberText> number = kolla::formatPrintNumber(value);
    if (!std::isfinite(value)) {
        if (number)
            fail("text for a value that is not finite", value, number->view());
        return 0;
    }
    if (!number)
        fail("no text for a finite value", value, {});
    const std::string_view text = number->view();
    if (text.size() < 3 || text.size() > 14)
        fail("length outside 3 to 14", value, text);
    if (text.find_first_not_of("0123456789.E+- ") != std::string_view::npos)
        fail("character outside the allowed set", value, text);
    if (text.back() != ' ' || text.front() != (value < 0.0F ? '-' : ' '))
        fail("sign position or trailing blank wrong", value, text);

    if (value == 0.0F) {
        if (text != " 0 ")
            fail("zero of either sign", value, text);
        return 0;
    }
    const std::string_view body = text.substr(1, text.size() - 2);
    const auto read = parsed(body);
    if (!read)
        fail("form has none of the three shapes", value, text);
    const Expected expected = expectedFor(std::fabs(value));
    if (read->first != expected.decimal)
        fail("does not read back as the value rounded to seven digits", value, text);
    if (read->second != expected.form)
        fail("wrong form for its digits and exponent", value, text);
    return 0;
}
