/*
 * Resolves a path from left to right, replacing each component with the directory entry it
 * matches. The directory to list comes from the output built so far, so parents must be resolved
 * first. A failed listing is not reported; the component passes through unchanged.
 */
#include "platform/name_resolution.h"

#include <algorithm>
#include <optional>

namespace kolla::platform {

namespace {

char lowerAscii(char byte)
{
    return byte >= 'A' && byte <= 'Z' ? static_cast<char>(byte | 0x20) : byte;
}

bool equalIgnoringAsciiCase(std::string_view first, std::string_view second)
{
    return std::ranges::equal(first, second, {}, lowerAscii, lowerAscii);
}

std::string matchEntry(HostFiles& host, const std::string& directory, std::string_view component)
{
    // Empty components come from leading, doubled or trailing slashes; returning them unchanged
    // keeps those slashes.
    if (component.empty() || component == "." || component == "..")
        return std::string{component};

    bool exact = false;
    std::optional<std::string> firstMatch;
    // Keeping the smallest match makes the result independent of listing order: for "readme",
    // "README" beats "Readme".
    const auto listed = host.forEachEntry(directory, [&](std::string_view entry) {
        if (entry == component)
            exact = true;
        else if (equalIgnoringAsciiCase(entry, component) && (!firstMatch || entry < *firstMatch))
            firstMatch = std::string{entry};
    });
    if (!listed || exact || !firstMatch)
        return std::string{component};
    return *std::move(firstMatch);
}

// The directory that holds the next component of a path resolved so far.
std::string directoryOf(std::string_view resolved)
{
    if (resolved.empty())
        return ".";
    // Drops trailing slashes: "usr/lib/" gives "usr/lib", while "/" stays the root.
    const std::size_t last = resolved.find_last_not_of('/');
    if (last == std::string_view::npos)
        return "/";
    return std::string{resolved.substr(0, last + 1)};
}

}  // namespace

std::string resolveName(HostFiles& host, std::string_view name)
{
    std::string resolved;
    std::size_t start = 0;
    for (;;) {
        // After the last slash the length is oversized, and substr clamps it.
        const std::size_t slash = name.find('/', start);
        const std::string_view component = name.substr(start, slash - start);
        resolved += matchEntry(host, directoryOf(resolved), component);
        if (slash == std::string_view::npos)
            return resolved;
        resolved += '/';
        start = slash + 1;
    }
}

}  // namespace kolla::platform
