/*
 * Builds, cuts and compares byte strings, turning bad arguments and exhausted memory into run-time
 * errors. The functions share no state. Those with limits check their arguments before any
 * allocation, and every function that returns a String does its allocating work in a lambda handed
 * to buildString.
 */
#include "strings/strings.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>

#include "code_page/code_page_437.h"
#include "errors/run_time_error.h"
#include "platform/code_set.h"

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

}  // namespace

String codePage437Text(const platform::CodeSet& codeSet, std::string_view text)
{
    // The conversion runs inside the lambda too, so a failed allocation there is also reported as
    // outOfMemory.
    return buildString([&] {
        const std::u32string characters = codeSet.codePage437Characters(text);
        String bytes;
        bytes.reserve(characters.size());
        for (const char32_t character : characters)
            bytes.push_back(character < platform::CodeSet::lackingCharacter ? static_cast<char>(character) : '?');
        return bytes;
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
    // Without this return, a start more than one past the end would make substr throw
    // std::out_of_range, which buildString does not catch.
    if (start > textLength)
        return String{};
    // For 5 bytes, start 4 and count 10, min(10, 5 - 4 + 1) takes 2 bytes from index 3.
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
    // The cast to unsigned char keeps bytes from 80h on from arriving as negative values where
    // char is signed.
    return buildString([&] {
        String result(text.size(), '\0');
        std::ranges::transform(text, result.begin(), [](char byte) {
            return static_cast<char>(code_page::codePage437UpperCase(static_cast<unsigned char>(byte)));
        });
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
    // An empty view may hold a null pointer, which memcmp must not get even for a length of 0.
    if (common > 0) {
        if (const int order = std::memcmp(first.data(), second.data(), common); order != 0)
            return order < 0 ? std::strong_ordering::less : std::strong_ordering::greater;
    }
    // Reached when the common bytes are equal: "AB" against "ABC" compares 2 with 3 and is less.
    return first.size() <=> second.size();
}

}  // namespace kolla
