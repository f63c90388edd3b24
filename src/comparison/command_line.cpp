#include "comparison/command_line.h"

#include <algorithm>
#include <new>
#include <string_view>

namespace kolla {

namespace {

constexpr char blank = ' ';

std::optional<Information> informationAsked(std::string_view firstWord, platform::Audience audience)
{
    struct Word {
        std::string_view word;
        Information information;
        // The word asks only where its users say it: /? is a name elsewhere.
        bool windowsOnly;
    };
    static constexpr Word words[] = {
        {"--help", Information::help, false},
        {"--version", Information::version, false},
        {"/?", Information::help, true},
    };
    for (const Word& word : words) {
        if (firstWord == word.word && (!word.windowsOnly || audience == platform::Audience::windowsUsers))
            return word.information;
    }
    return std::nullopt;
}

// Only the blank byte separates; everything after the first blank, further
// blanks included, is the second name. With no blank the second name's
// count is -1, which mid refuses.
TwoNames splitAtFirstBlank(const String& tail)
{
    const int tailLength = length(tail);
    const std::size_t blankAt = tail.find(blank);
    const int separator = blankAt == String::npos ? tailLength + 1 : static_cast<int>(blankAt) + 1;
    TwoNames names;
    names.first = mid(tail, 1, separator - 1);
    try {
        names.second = mid(tail, separator + 1, tailLength - separator);
    } catch (RunTimeError& error) {
        error.cause = "two file names are needed";
        throw;
    }
    names.secondJoined = names.second.find(blank) != String::npos;
    return names;
}

Comparison comparisonAsked(std::span<const std::string> words)
{
    try {
        const String tail = commandTail(words);
        if (tail.empty())
            return BannerAlone{};
        if (words.size() == 2) {
            const std::string& first = words[0];
            return TwoNames{first.substr(std::min(first.find_first_not_of(blank), first.size())), words[1]};
        }
        return splitAtFirstBlank(tail);
    } catch (const std::bad_alloc&) {
        return NamesMissing{RunTimeError{errors::outOfMemory, 0, {}, {}}};
    } catch (const RunTimeError& error) {
        return NamesMissing{error};
    }
}

}  // namespace

Request readCommandLine(const Arguments& arguments, platform::Audience audience)
{
    if (!arguments.words.empty()) {
        if (const std::optional<Information> information = informationAsked(arguments.words.front(), audience))
            return *information;
    }
    if (arguments.unspellable && *arguments.unspellable < arguments.words.size()) {
        return NameRefused{RunTimeError{errors::fileNotFound, 0, arguments.words[*arguments.unspellable],
            "the name holds a character that code page 437 lacks"}};
    }
    return comparisonAsked(arguments.words);
}

bool resemblesHelpRequest(std::string_view word)
{
    static constexpr std::string_view words[] = {"-h", "-?", "-help", "--h", "/h", "/?", "/help"};
    const auto sameIgnoringCase = [word](std::string_view other) {
        return std::ranges::equal(word, other, [](char left, char right) {
            const auto lower = [](char byte) {
                return byte >= 'A' && byte <= 'Z' ? static_cast<char>(byte | 0x20) : byte;
            };
            return lower(left) == lower(right);
        });
    };
    return std::ranges::any_of(words, sameIgnoringCase);
}

String commandTail(std::span<const std::string> words)
{
    String tail;
    try {
        for (std::size_t index = 0; index < words.size(); ++index) {
            if (index > 0)
                tail += blank;
            tail += words[index];
        }
    } catch (const std::bad_alloc&) {
        raiseError(errors::outOfMemory);
    }

    // Only 20h counts as a leading blank; a tab or any other byte stays.
    tail.erase(0, tail.find_first_not_of(blank));

    // A Linux argument list can be far longer than any string of the
    // program; such a tail is refused, never cut.
    if (tail.size() > static_cast<std::size_t>(maxStringLength))
        raiseError(errors::stringTooLong);
    return tail;
}

}  // namespace kolla
