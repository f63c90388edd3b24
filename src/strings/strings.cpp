#include "strings/strings.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <new>

#include "errors/run_time_error.h"

namespace kolla {

namespace {

constexpr char blank = ' ';

// Every new string is built through this, so that exhausted memory surfaces
// as the program's own error instead of escaping as std::bad_alloc.
template <typename Build>
auto buildString(Build build) -> decltype(build())
{
    try {
        return build();
    } catch (const std::bad_alloc&) {
        raiseError(errors::outOfMemory);
    }
}

struct CaseMapping {
    unsigned char lower;
    unsigned char upper;
};

// The code page 437 letters outside a-z that have an upper-case form in the
// same code page. Letters such as sharp s (E1h), ae (91h) or a with grave
// (85h) have none and stay as they are.
constexpr std::array<CaseMapping, 7> accentedLetters{{
    {0x84, 0x8E},  // a with diaeresis
    {0x94, 0x99},  // o with diaeresis
    {0x81, 0x9A},  // u with diaeresis
    {0x82, 0x90},  // e with acute
    {0xA4, 0xA5},  // n with tilde
    {0x86, 0x8F},  // a with ring above
    {0x87, 0x80},  // c with cedilla
}};

constexpr std::array<unsigned char, 256> makeUpperCaseTable()
{
    std::array<unsigned char, 256> table{};
    for (std::size_t byte = 0; byte < table.size(); ++byte)
        table[byte] = static_cast<unsigned char>(byte);
    for (unsigned char letter = 'a'; letter <= 'z'; ++letter)
        table[letter] = static_cast<unsigned char>(letter - 'a' + 'A');
    for (const CaseMapping& mapping : accentedLetters)
        table[mapping.lower] = mapping.upper;
    return table;
}

constexpr std::array<unsigned char, 256> upperCaseTable = makeUpperCaseTable();

}  // namespace

String commandTail(std::span<const std::string> arguments)
{
    String tail = buildString([&] {
        String joined;
        for (std::size_t index = 0; index < arguments.size(); ++index) {
            if (index > 0)
                joined += blank;
            joined += arguments[index];
        }
        return joined;
    });

    // Only 20h counts as a leading blank; a tab or any other byte stays.
    tail.erase(0, tail.find_first_not_of(blank));

    // A Linux argument list can be far longer than any string of the
    // program; such a tail is refused, never cut.
    if (tail.size() > static_cast<std::size_t>(maxStringLength))
        raiseError(errors::stringTooLong);
    return tail;
}

std::optional<TwoNames> namesAsGiven(std::span<const std::string> arguments)
{
    if (arguments.size() != 2)
        return std::nullopt;
    return buildString([&] {
        const std::string& first = arguments[0];
        const std::size_t start = std::min(first.find_first_not_of(blank), first.size());
        return TwoNames{first.substr(start), arguments[1]};
    });
}

int length(const String& text)
{
    return static_cast<int>(text.size());
}

String mid(const String& text, int start, int count)
{
    if (count < 0 || start < 1)
        raiseError(errors::illegalFunctionCall);
    const int textLength = length(text);
    if (start > textLength)
        return String{};
    const int taken = std::min(count, textLength - start + 1);
    return buildString(
        [&] { return text.substr(static_cast<std::size_t>(start - 1), static_cast<std::size_t>(taken)); });
}

String spaces(int count)
{
    if (count < 0 || count > maxStringLength)
        raiseError(errors::stringTooLong);
    return buildString([&] { return String(static_cast<std::size_t>(count), blank); });
}

String upperCase(const String& text)
{
    return buildString([&] {
        String result(text.size(), '\0');
        std::ranges::transform(text, result.begin(),
            [](char byte) { return static_cast<char>(upperCaseTable[static_cast<unsigned char>(byte)]); });
        return result;
    });
}

String concat(const String& first, const String& second)
{
    if (first.size() + second.size() > static_cast<std::size_t>(maxStringLength))
        raiseError(errors::stringTooLong);
    return buildString([&] {
        String joined;
        joined.reserve(first.size() + second.size());
        joined += first;
        joined += second;
        return joined;
    });
}

std::strong_ordering compare(std::string_view first, std::string_view second)
{
    // memcmp orders bytes as unsigned values (80h above 7Fh) whatever the
    // signedness of char; a string that is a prefix of the other is the lesser.
    const std::size_t common = std::min(first.size(), second.size());
    if (common > 0) {
        if (const int order = std::memcmp(first.data(), second.data(), common); order != 0)
            return order < 0 ? std::strong_ordering::less : std::strong_ordering::greater;
    }
    return first.size() <=> second.size();
}

}  // namespace kolla
