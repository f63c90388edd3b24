#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace kolla {

// The text of a printed single-precision number: a sign position ("-" or a
// blank), at most 7 significant digits in whole-number, fraction or exponent
// form, and one trailing blank. Held by value; nothing is allocated.
struct NumberText {
    std::array<char, 14> characters{};
    std::uint8_t size = 0;

    std::string_view view() const { return {characters.data(), size}; }
};

// No text exists for an infinity or a NaN; the print operations raise 6 then.
std::optional<NumberText> formatPrintNumber(float value);

// formatPrintNumber with the text of the last value kept: a reported pair
// prints the same line number twice, and the next pair's number is mostly
// the last one plus one, whose text is the last text counted up. The text,
// or none, stays valid until the next call.
class NumberFormatter {
public:
    std::optional<std::string_view> format(float value);

private:
    bool countUp();

    std::uint32_t lastBits_ = 0;
    bool valid_ = false;
    // The last value when it is a whole number from 0 on that is printed in
    // full, else -1.
    std::int32_t lastWhole_ = -1;
    NumberText last_;
};

}  // namespace kolla
