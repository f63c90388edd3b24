#include "output/number_format.h"

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace kolla {

namespace {

constexpr int printedDigits = 7;
// Whole numbers below this have at most seven digits and print in full.
constexpr float wholeLimit = 10'000'000.0F;
// Digits taken from the exact value before the cut to printedDigits: the
// 8th of them alone decides the rounding, the rest only resolve it.
constexpr int exactDigits = 18;

// Seven significant digits d1..d7 (d1 not 0) and the decimal exponent E of
// the value 0.d1d2...d7 times ten to the power E.
struct Digits {
    std::array<char, printedDigits> digits{};
    int exponent = 0;
};

Digits roundedDigits(float magnitude)
{
    // Widening to double is exact, and to_chars with a precision rounds the
    // exact value correctly (ties to even) without any locale.
    std::array<char, 32> scientific{};
    const std::to_chars_result converted = std::to_chars(scientific.data(), scientific.data() + scientific.size(),
        static_cast<double>(magnitude), std::chars_format::scientific, exactDigits - 1);

    // The text is d.ddddddddddddddddde, then the exponent's sign and digits.
    const auto exactDigit = [&](int index) { return scientific[index == 0 ? 0 : index + 1]; };
    const char* exponentText = scientific.data() + exactDigits + 2;
    if (*exponentText == '+')
        ++exponentText;
    int scientificExponent = 0;
    std::from_chars(exponentText, converted.ptr, scientificExponent);

    Digits result;
    for (int index = 0; index < printedDigits; ++index)
        result.digits[index] = exactDigit(index);
    result.exponent = scientificExponent + 1;

    // Half away from zero at the 8th digit, carrying to the left.
    if (exactDigit(printedDigits) >= '5') {
        int position = printedDigits - 1;
        while (position >= 0 && result.digits[position] == '9') {
            result.digits[position] = '0';
            --position;
        }
        if (position >= 0) {
            ++result.digits[position];
        } else {
            result.digits[0] = '1';
            ++result.exponent;
        }
    }
    return result;
}

class TextBuilder {
public:
    explicit TextBuilder(NumberText& text) : text_(text) {}

    void put(char character) { text_.characters[text_.size++] = character; }

    void putRepeated(char character, int count)
    {
        for (int index = 0; index < count; ++index)
            put(character);
    }

    void putDigits(const Digits& digits, int from, int to)
    {
        for (int index = from; index < to; ++index)
            put(digits.digits[index]);
    }

    void putNumber(int number)
    {
        char* const begin = text_.characters.data() + text_.size;
        const std::to_chars_result written =
            std::to_chars(begin, text_.characters.data() + text_.characters.size(), number);
        text_.size = static_cast<std::uint8_t>(written.ptr - text_.characters.data());
    }

private:
    NumberText& text_;
};

}  // namespace

std::optional<NumberText> formatPrintNumber(float value)
{
    if (!std::isfinite(value))
        return std::nullopt;

    NumberText text;
    TextBuilder builder(text);

    // Negative zero prints like zero, with a blank in the sign position.
    if (value == 0.0F) {
        builder.put(' ');
        builder.put('0');
        builder.put(' ');
        return text;
    }

    builder.put(value < 0.0F ? '-' : ' ');

    // Whole numbers below ten million, the line counter among them, have at
    // most seven digits and are written in full: their decimal digits are
    // the text, and the exact conversion below would give the same.
    const float magnitude = std::fabs(value);
    if (magnitude < wholeLimit && magnitude == std::floor(magnitude)) {
        builder.putNumber(static_cast<int>(magnitude));
        builder.put(' ');
        return text;
    }

    const Digits digits = roundedDigits(magnitude);
    int significant = printedDigits;
    while (digits.digits[significant - 1] == '0')
        --significant;
    const int exponent = digits.exponent;
    const int lastDigitPower = exponent - significant;

    if (lastDigitPower >= 0 && exponent <= printedDigits) {
        builder.putDigits(digits, 0, significant);
        builder.putRepeated('0', lastDigitPower);
    } else if (lastDigitPower < 0 && -lastDigitPower <= printedDigits) {
        if (exponent <= 0) {
            builder.put('.');
            builder.putRepeated('0', -exponent);
            builder.putDigits(digits, 0, significant);
        } else {
            builder.putDigits(digits, 0, exponent);
            builder.put('.');
            builder.putDigits(digits, exponent, significant);
        }
    } else {
        builder.putDigits(digits, 0, 1);
        if (significant > 1) {
            builder.put('.');
            builder.putDigits(digits, 1, significant);
        }
        // An exponent of 1 (E - 1 = 0) always takes one of the other forms.
        builder.put('E');
        builder.put(exponent - 1 > 0 ? '+' : '-');
        builder.putNumber(std::abs(exponent - 1));
    }

    builder.put(' ');
    return text;
}

std::optional<std::string_view> NumberFormatter::format(float value)
{
    // The bits decide, so that 0 and -0 each get their own text.
    const auto bits = std::bit_cast<std::uint32_t>(value);
    if (valid_ && bits == lastBits_)
        return last_.view();
    // Whole numbers this small convert to float exactly, and comparing
    // raises no fault flag.
    if (valid_ && lastWhole_ >= 0 && value == static_cast<float>(lastWhole_ + 1) && countUp()) {
        ++lastWhole_;
        lastBits_ = bits;
        return last_.view();
    }
    const std::optional<NumberText> text = formatPrintNumber(value);
    valid_ = text.has_value();
    if (!valid_)
        return std::nullopt;
    last_ = *text;
    lastBits_ = bits;
    lastWhole_ =
        value >= 0.0F && value < wholeLimit && value == std::floor(value) ? static_cast<std::int32_t>(value) : -1;
    return last_.view();
}

// The text of a whole number is a blank, its digits and a blank. Adding one
// counts the digits up from the right; when every digit is a 9 the text
// grows, and formatPrintNumber is left to write it.
bool NumberFormatter::countUp()
{
    const int lastDigit = last_.size - 2;
    int position = lastDigit;
    while (position >= 1 && last_.characters[position] == '9')
        --position;
    if (position < 1)
        return false;
    ++last_.characters[position];
    for (int index = position + 1; index <= lastDigit; ++index)
        last_.characters[index] = '0';
    return true;
}

}  // namespace kolla
