#include "files/name_resolution.h"

#include <optional>

namespace kolla {

namespace {

// A name as code page 437 sees it, with a to z upper-cased: the letters of
// the code page above 7Fh are not letters to the file system.
std::u32string caseless(const platform::CodeSet& codeSet, std::string_view name)
{
    std::u32string characters = codeSet.codePage437Characters(name);
    for (char32_t& character : characters) {
        if (character >= 'a' && character <= 'z')
            character -= 'a' - 'A';
    }
    return characters;
}

std::string matchEntry(platform::HostFiles& host, const platform::CodeSet& codeSet, const std::string& directory,
    std::string_view preferred, std::string_view prepared)
{
    if (preferred.empty() || preferred == "." || preferred == "..")
        return std::string{preferred};

    bool preferredFound = false;
    bool preparedFound = false;
    std::optional<std::string> firstMatch;
    const std::u32string wanted = caseless(codeSet, preferred);
    const auto listed = host.forEachEntry(directory, [&](std::string_view entry) {
        if (entry == preferred)
            preferredFound = true;
        else if (entry == prepared)
            preparedFound = true;
        else if ((!firstMatch || entry < *firstMatch) && caseless(codeSet, entry) == wanted)
            firstMatch = std::string{entry};
    });
    if (!listed || preferredFound || (!preparedFound && !firstMatch))
        return std::string{preferred};
    if (preparedFound)
        return std::string{prepared};
    return *std::move(firstMatch);
}

// The directory that holds the next component of a path resolved so far.
std::string directoryOf(std::string_view resolved)
{
    if (resolved.empty())
        return ".";
    const std::size_t last = resolved.find_last_not_of('/');
    if (last == std::string_view::npos)
        return "/";
    return std::string{resolved.substr(0, last + 1)};
}

}  // namespace

std::string resolveName(platform::HostFiles& host, const platform::CodeSet& codeSet, std::string_view preferred,
    std::string_view prepared)
{
    std::string resolved;
    std::size_t start = 0;
    for (;;) {
        // Letter case never moves a slash: both spellings split alike.
        const std::size_t slash = preferred.find('/', start);
        resolved += matchEntry(host, codeSet, directoryOf(resolved), preferred.substr(start, slash - start),
            prepared.substr(start, slash - start));
        if (slash == std::string_view::npos)
            return resolved;
        resolved += '/';
        start = slash + 1;
    }
}

}  // namespace kolla
